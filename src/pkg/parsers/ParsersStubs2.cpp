// Placeholders for the statement kinds that are still being written: each
// refuses every statement, so the compiler can already dispatch to them.
// Owner of the kinds below (embedded SIS, text and removed file, signature,
// option list, comment, capabilities/properties, vendors, logo): helper
// parse2, who deletes each stub as its real parser lands in a file of its
// own, and this file once it is empty.

#include "pkg/parsers/Parsers.h"

namespace cv::parsers {

ParseResult EmbeddedSISCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult LangSISCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult TextCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult RemoveCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult LangTextCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult KeyCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult OptionCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult CommentCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult CapCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult PropertyCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult UniqueVendorCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult LocalVendorCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult LogoCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }

} // namespace cv::parsers
