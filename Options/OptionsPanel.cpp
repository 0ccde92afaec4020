/*
 * Builds the option pages of the "Edit" step from the "options" section of the project's scheme
 * document and stacks them top to bottom. Page classes are registered under "Options" plus a group
 * name, and each factory creates its page with the panel as owner. BuildOptions reuses the page
 * already made for a group node, creates missing ones and marks pages whose "visible" rule fails
 * with "tvDropped" before deleting them later. Restack repeats the placement whenever a page
 * changes height. The "tvDropped" mark keeps pages that are waiting for deletion out of Pages,
 * Page and the reloads.
 */
#include "Options/OptionsPanel.h"

#include "Options/OptionPages.h"
#include "Options/frOptions.h"
#include "core/ClassMan.h"
#include "engine/VideoProp.h"
#include "foundation/xml/xXML.h"
#include "project/dmVideo.h"

#include <QMetaProperty>

#include <algorithm>

namespace {

// Throws instead of returning null, so callers never deal with a missing section; a null scheme
// counts as missing.
TxmlNode *OptionsNode(const TxmlNode *Scheme)
{
    TxmlNode *Node = Scheme ? Scheme->FindNode("options") : nullptr;
    if (!Node)
        throw EInvalidXML(QStringLiteral("Options not found"));
    return Node;
}

// Wraps CreateOptionsPage<T> as a class factory; an owner that is not a QWidget reaches the page
// as null.
template <class T> TClassFactory PageFactory()
{
    return [](QObject *Owner) -> QObject * { return CreateOptionsPage<T>(qobject_cast<QWidget *>(Owner)); };
}

// An empty "visible" attribute means the entry is always shown; otherwise the named conversion
// property, converted to bool, decides.
bool RuleAllows(const TxmlNode *Node)
{
    const QString Rule = Node->Values("visible");
    return Rule.isEmpty() || ConvertProperties->GetPropValue(Rule).toBool();
}

} // namespace

void RegisterOptionPages()
{
    RegisterOptionFrame(QStringLiteral("OptionsPath"), PageFactory<TOptionsPathFrame>());
    RegisterOptionFrame(QStringLiteral("OptionsVideo"), PageFactory<TOptionsVideoFrame>());
    RegisterOptionFrame(QStringLiteral("OptionsEdit"), PageFactory<TOptionsEditFrame>());
    RegisterOptionFrame(QStringLiteral("OptionsAudio"), PageFactory<TOptionsAudioFrame>());
}

// Group classes are checked before their rules, so an unknown page is reported first.
void ValidateOptions(const TxmlNode *Scheme)
{
    const TxmlNode *Options = OptionsNode(Scheme);
    const QMetaObject &Props = TVideoConvertProperties::staticMetaObject;
    auto CheckRule = [&](const TxmlNode *Node) {
        const QString Rule = Node->Values("visible");
        if (Rule.isEmpty())
            return;
        // A rule matches a property name regardless of case, and only a property of type bool
        // counts.
        for (int i = 0; i < Props.propertyCount(); ++i) {
            const QMetaProperty P = Props.property(i);
            if (Rule.compare(QLatin1String(P.name()), Qt::CaseInsensitive) == 0 && P.metaType().id() == QMetaType::Bool)
                return;
        }
        throw EInvalidXML(
            QStringLiteral("Options description: \"%1\" is not a property that can show or hide a page").arg(Rule));
    };
    for (const TxmlNode *Group : Options->List("group")) {
        const QString Class = QStringLiteral("Options") + Group->Values("name");
        if (!ClassManager || !ClassManager->FindClass(Class))
            throw EInvalidXML(
                QStringLiteral("Options description: there is no option page \"%1\"").arg(Group->Values("name")));
        CheckRule(Group);
        for (const TxmlNode *Part : Group->List("part"))
            CheckRule(Part);
    }
}

// Registration runs only when "OptionsPath" is not found yet, so an earlier registration stays. A
// bad description throws out of the constructor, and the height stays 0 until BuildOptions stacks
// pages.
TOptionsPanel::TOptionsPanel(TVideoProjectData *Project, QWidget *AParent, int AWidth)
    : QWidget(AParent), FProject(Project), FWidth(AWidth)
{
    setObjectName(QStringLiteral("pnOptions"));
    setFixedWidth(FWidth);
    setFixedHeight(0);
    if (!ClassManager || !ClassManager->FindClass(QStringLiteral("OptionsPath")))
        RegisterOptionPages();
    ValidateOptions(FProject->SchemeXML());
}

QList<TOptionsFrame *> TOptionsPanel::Pages() const
{
    QList<TOptionsFrame *> Result;
    // Dropped pages remain children until deleteLater runs, so they are filtered out here; sorting
    // by y gives the stacking order.
    for (TOptionsFrame *Page : findChildren<TOptionsFrame *>(Qt::FindDirectChildrenOnly))
        if (!Page->property("tvDropped").toBool())
            Result << Page;
    std::sort(Result.begin(), Result.end(), [](TOptionsFrame *A, TOptionsFrame *B) { return A->y() < B->y(); });
    return Result;
}

TOptionsFrame *TOptionsPanel::Page(const QString &GroupName) const
{
    // Pages without a group are skipped.
    for (TOptionsFrame *P : Pages())
        if (P->Group() && P->Group()->Values("name").compare(GroupName, Qt::CaseInsensitive) == 0)
            return P;
    return nullptr;
}

QSize TOptionsPanel::sizeHint() const
{
    return QSize(FWidth, height());
}

void TOptionsPanel::BuildOptions()
{
    const TxmlNode *Options = OptionsNode(FProject->SchemeXML());
    // TResume's destructor turns updates back on, even when a factory result makes this method
    // throw EInvalidXML.
    setUpdatesEnabled(false);
    struct TResume
    {
        QWidget *W;
        ~TResume() { W->setUpdatesEnabled(true); }
    } Resume{this};

    QList<TOptionsFrame *> Existing;
    for (TOptionsFrame *Page : findChildren<TOptionsFrame *>(Qt::FindDirectChildrenOnly))
        if (!Page->property("tvDropped").toBool())
            Existing << Page;
    QList<TOptionsFrame *> Kept, Stack;
    // Pages are matched to groups by node identity, not by name.
    for (TxmlNode *Group : Options->List("group")) {
        TOptionsFrame *Page = nullptr;
        for (TOptionsFrame *P : Existing)
            if (P->Group() == Group)
                Page = P;
        // The page is marked before anything else, so Pages and the reload lambda skip it from now
        // on; hide removes it from view at once.
        if (!RuleAllows(Group)) {
            if (Page) {
                Page->setProperty("tvDropped", true);
                Page->hide();
                Page->deleteLater();
            }
            continue;
        }
        if (Page) {
            Kept << Page;
        } else {
            // The factory's object must be a TOptionsFrame; anything else rejects the description
            // with EInvalidXML.
            const TClassFactory Factory = ClassManager->FindClass(QStringLiteral("Options") + Group->Values("name"));
            Page = qobject_cast<TOptionsFrame *>(Factory(this));
            if (!Page)
                throw EInvalidXML(QStringLiteral("Option page ") + Group->Values("name") +
                                  QStringLiteral(" is no page"));
            Page->setFixedWidth(FWidth);
            Page->SetGroup(Group);
            // A page that expands or collapses emits HeightChanged, which moves the pages below
            // it.
            connect(Page, &TOptionsFrame::HeightChanged, this, &TOptionsPanel::Restack);
            // The other pages show what the change means for them (a copied video takes no bit rate).
            connect(Page, &TOptionsFrame::PropertiesWritten, this, [this, Page] {
                for (TOptionsFrame *Other : findChildren<TOptionsFrame *>(Qt::FindDirectChildrenOnly))
                    if (Other != Page && !Other->property("tvDropped").toBool())
                        Other->Load();
            });
        }
        // Build runs for new and kept pages alike, so rules are evaluated again on every call.
        // Heights are read only after every page is built.
        Stack << Page;
        Page->Build();
        Page->show();
    }
    // Example: pages 120 and 80 high go to y 0 and 120, and the panel becomes 200 high.
    int Top = 0;
    for (TOptionsFrame *Page : Stack) {
        Page->move(0, Top);
        Top += Page->height();
    }
    setFixedHeight(Top);
    updateGeometry();
    // Pages that stay show what the next run will use (a favorite, a target that sets the
    // frame size, a run may have changed the properties since they were made).
    for (TOptionsFrame *Page : Kept)
        Page->Load();
}

// Same placement as in BuildOptions, but over Pages(). Because those are sorted by their current
// y, the document order is kept and dropped pages are left out.
void TOptionsPanel::Restack()
{
    int Top = 0;
    for (TOptionsFrame *Page : Pages()) {
        Page->move(0, Top);
        Top += Page->height();
    }
    setFixedHeight(Top);
    updateGeometry();
}
