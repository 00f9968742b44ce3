#include "pkg/parsers/Parsers.h"

namespace cv::parsers {

ParseResult LangCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }
ParseResult HeaderCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }

} // namespace cv::parsers
