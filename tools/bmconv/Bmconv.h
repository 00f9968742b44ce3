#pragma once
// The bitmap compiler's command lines, run in-process:
//   bmconv /v MBM                       list the bitmaps
//   bmconv /u MBM BMP1 ... BMPn         unpack bitmap i to BMPi
//   bmconv [/pPALETTE] OUT.mbm /DEPTHBMP ...   write a file store
//   bmconv CMDFILE                      the arguments from a file
// DEPTH is 1, 2, 4 or 8 (grey) or c4, c8, c12, c16, c24, c32 (colour); "/"
// and "-" both open an option. A first argument that is not /v, /u or a
// palette option (/pPALETTE, when PALETTE is a file or no depth option
// follows) is a path, so absolute paths work everywhere. c4 and c8 store indexes of the device's
// fixed palettes; PALETTE only narrows the colours c8 chooses from. Every message goes to `out`, lines ending in
// CR LF; an error is one line without the word "success" and leaves no
// file behind.

#include "converter/mbm/MbmCodec.h"

#include <QByteArray>
#include <QStringList>

namespace bmconv {

// Exit code 0 on success, 1 on any error. A file store larger than
// `largestStore` bytes is refused (the tests give a small one).
int run(const QStringList &args, QByteArray *out, qint64 largestStore = mbm::kMaxFileStoreBytes);

// The words of a command file: blank-, tab- or line-separated, quotes
// removed (a quoted part may hold blanks).
QStringList commandFileWords(const QByteArray &text);

} // namespace bmconv
