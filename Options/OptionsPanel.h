#pragma once

#include <QList>
#include <QWidget>

class TOptionsFrame;
class TVideoProjectData;
class TxmlNode;

// Registers the four option page classes ("OptionsPath", "OptionsVideo", "OptionsEdit",
// "OptionsAudio") in the class registry. Registering again replaces the same factories.
void RegisterOptionPages();

// Checks the options description against the program: the "options" section exists, every
// "group" names a registered page class ("Options" + name) and every "visible" attribute
// names a Boolean property of the conversion properties. Raises EInvalidXML with a message
// naming the entry, so a bad description is found at start-up, never from a click.
void ValidateOptions(const TxmlNode *Scheme);

// The stack of option pages on the "Edit" step, built from the options description for the
// current target. The main window places it in its scrolling box; its height follows the
// pages, so the box's scroll range follows the content. UI thread.
class TOptionsPanel : public QWidget
{
    Q_OBJECT

public:
    // Registers the page classes when needed and checks the description (see ValidateOptions).
    // Project: the options description is read from its scheme document.
    explicit TOptionsPanel(TVideoProjectData *Project, QWidget *AParent = nullptr, int AWidth = 340);

    // Creates the pages the rules allow for the current target, destroys the others, builds
    // them and stacks them in document order. Pages that stay show the current values of the
    // conversion properties again (loading never writes back).
    void BuildOptions();
    // The pages from top to bottom.
    QList<TOptionsFrame *> Pages() const;
    // The page of a group name ("Path", "Video", "Edit", "Audio"); null when not shown.
    TOptionsFrame *Page(const QString &GroupName) const;

    QSize sizeHint() const override;

private:
    void Restack();

    TVideoProjectData *FProject;
    int FWidth;
};
