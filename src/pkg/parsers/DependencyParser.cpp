#include "pkg/parsers/Parsers.h"

namespace cv::parsers {

ParseResult DependencyCode(const ParseContext &, PackageState &) { return ParseResult::refused(); }

} // namespace cv::parsers
