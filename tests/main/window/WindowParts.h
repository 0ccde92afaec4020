/*
 * Lookup helpers for the main window's child widgets. PartOf searches the window's object tree
 * with findChild, either by type alone or by type and object name. The small wrappers fix the
 * type, and the name where needed, for each part. A type-only lookup returns whichever match
 * findChild meets first, so it relies on the window holding one child of that type.
 */
#pragma once

#include "main/ConvertRun.h"
#include "main/FileArea.h"
#include "main/InfoPanel.h"
#include "main/StepButton.h"
#include "views/FilmView.h"

#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

// The main window's parts as the tests reach them: by their type, or by their object name
// where a type is not enough. The window keeps its parts to itself.
template <class T> T *PartOf(const QObject &Window, const char *Name = nullptr)
{
    T *Part = Name ? Window.findChild<T *>(QString::fromLatin1(Name)) : Window.findChild<T *>();
    // Q_ASSERT is compiled out of release builds, so there a missing part comes back as null.
    Q_ASSERT(Part);
    return Part;
}

inline TFilmView *ViewOf(const QObject &Window)
{
    return PartOf<TFilmView>(Window);
}
inline TFileArea *FileAreaOf(const QObject &Window)
{
    return PartOf<TFileArea>(Window);
}
inline TInfoPanel *InfoPanelOf(const QObject &Window)
{
    return PartOf<TInfoPanel>(Window);
}
inline TConvertRun *ConvertRunOf(const QObject &Window)
{
    return PartOf<TConvertRun>(Window);
}
inline QPushButton *ConvertButtonOf(const QObject &Window)
{
    return PartOf<QPushButton>(Window, "btnConvert");
}
inline QMenuBar *MenuBarOf(const QObject &Window)
{
    return PartOf<QMenuBar>(Window, "MainMenuBar");
}
inline QWidget *ClientOf(const QObject &Window)
{
    return PartOf<QWidget>(Window, "MainClient");
}
inline QWidget *PlayerHostOf(const QObject &Window)
{
    return PartOf<QWidget>(Window, "VideoFrameHost");
}
inline QStackedWidget *StepPagesOf(const QObject &Window)
{
    return PartOf<QStackedWidget>(Window, "pgSteps");
}
inline QStackedWidget *DetailPagesOf(const QObject &Window)
{
    return PartOf<QStackedWidget>(Window, "pgDetail");
}
inline TStepButton *StepButtonOf(const QObject &Window, int Index)
{
    // Index must be 0, 1 or 2; nothing checks it before the array is read.
    static const char *const Names[3] = {"btnFirst", "btnSecond", "btnThird"};
    return PartOf<TStepButton>(Window, Names[Index]);
}
