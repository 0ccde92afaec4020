#pragma once

#include "engine/VideoProp.h"
#include "foundation/Exceptions.h"

#include <QString>

#include <vector>

// The targets tarsier-convert offers and the error of a command line it cannot use: shared by
// the command line (ConvertCli) and the parts that read the program's documents (ConvertProject).

// A command line that cannot be used; the message says why (exit status 2).
class EUsageError : public Exception
{
public:
    using Exception::Exception;
};

// Whether Type is offered in the target lists (targets that always fail are not).
bool IsListedTarget(TVideoConvertType Type);

// One target the lists offer (devices are offered as "dev:<n>" instead).
struct TListedTarget
{
    TVideoConvertType Type;
    QString Name; // the target text ("AVI")
    bool HasTask; // a task class converts it
    bool Web;     // its sources are web addresses
};
// The offered targets in the engine's order: the one list behind both target texts, with or
// without the description document.
std::vector<TListedTarget> ListedTargets();
// "  <name>" with its note ("(no converter)", "(web addresses)") and a line end.
QString TargetLine(const TListedTarget &Target);

// Every target text with the note "(no converter)" where no task class is registered, then the
// devices as "dev:<n>" with their names and output extensions.
QString TargetListText();
