#pragma once

#include <QString>

class TxmlNode;

// The converters description of the description document: the groups "formats", "devices"
// and, optionally, "today" (today's devices) of "convert" elements, each with "name", "image"
// and "value".

// The "converters" element; raises EInvalidXML "Can not find converters description".
TxmlNode *ConvertersNode(const TxmlNode *Scheme);
// The first "group" whose "name" is GroupName (letter case ignored); null when none.
TxmlNode *ConverterGroup(const TxmlNode *Converters, const QString &GroupName);

// Checks the whole section once, before any button exists: the section, "formats" and "devices" are there, and every
// "value" is a target the conversion properties take (tried on a scratch property set). Raises EInvalidXML with a
// message naming the group and the value.
void ValidateConverters(const TxmlNode *Scheme);
