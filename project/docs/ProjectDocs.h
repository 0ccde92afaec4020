#pragma once

#include "engine/cmProp.h"
#include "foundation/Exceptions.h"
#include "foundation/xml/xXML.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The project's documents without the project module: the description document, the file filter
// text and favorites. A library of their own, so that a program reading only the documents (the
// command-line converter) links neither the file store nor its picture and decoding libraries.

// A description document (or a section of it) is missing or damaged.
class EInvalidXML : public Exception
{
public:
    using Exception::Exception;
};

// The favorite element named Name (letter case ignored) in a favorites document; null when
// there is none.
TxmlNode *FindFavorite(const TxmlNode *FavXML, const QString &Name);

// Applies a favorite element to Props: the values stored under its "properties" replace the
// current ones (empty values leave them) and FileNamePostfix becomes the favorite's name.
// False, with Props unchanged, when the element has no "properties". A value that does not
// fit its property raises EPropertyError; the values read before it stay applied.
bool ApplyFavorite(TxmlNode *Favorite, TCustomProperties &Props);

// The extension list of the "filter" section ("avi;mpg;mpeg;"); raises EInvalidXML "Can not
// find filter description" when there is none.
QString FilterExtensions(const TxmlNode *Scheme);

// Loads a description document and returns its top (see TVideoProjectData::SchemeXML) through
// Top; the returned root owns the tree. Raises EInvalidXML when the file cannot be read, is not
// well-formed XML or holds none of the sections "filter", "converters" and "options".
std::unique_ptr<TxmlNode> LoadDescription(const QString &FileName, TxmlNode **Top);

// Why Text is not a sound document for the XML package ("" when it is): well-formed XML that
// may hold several top-level elements. An empty text counts as sound.
QString XmlDefect(const QByteArray &Text);
