#pragma once
// Small texts that both SIS readers make the same way: fixed-width hex,
// the SIS file's base name and the names of device attributes.

#include <QString>

namespace sis {

// value as exactly `digits` upper-case hexadecimal digits, zeros in front
// (higher digits are dropped).
QString fixedHex(quint64 value, int digits);

// The file name without folder and without its last extension
// ("/x.d/a.b.sisx" gives "a.b", "/x/noext" gives "noext").
QString sisBaseNameOf(const QString &path);

// Which format's attribute names to use: the Symbian 9 format also names
// 0x40 and 0x65, which old-format files leave unnamed.
enum class AttributeNames { OldFormat, Sisx };

// Name of a device attribute in condition texts, "" for a number the
// format does not name.
QString attributeName(quint32 number, AttributeNames names);

} // namespace sis
