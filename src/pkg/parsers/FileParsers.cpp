#include "pkg/parsers/Parsers.h"

namespace cv::parsers {

ParseResult FileCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult FileMIMECode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult LangFileCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }

} // namespace cv::parsers
