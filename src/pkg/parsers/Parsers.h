#pragma once
// The nineteen PKG statement parsers. Each is given the text under
// compilation and the 1-based position of the statement's leading character
// (ParseContext), decides whether a well-formed statement of its kind starts
// there, and returns the statement text and where it ends (ParseResult), or
// an empty result: a silent refusal. A parser writes only the part of the
// package state its kind owns; most write only on acceptance (the header and
// dependency parsers keep some writes made before a late refusal, which the
// header editor relies on).
//
// Parsers never yield, never throw and never report; the caller owns the
// walk, the dispatch order and the filters.

#include "pkg/parsers/PackageState.h"
#include "pkg/parsers/ParseContext.h"

namespace cv::parsers {

using ParserFunction = ParseResult (*)(const ParseContext &, PackageState &);

// Languages and header.
ParseResult LangCode(const ParseContext &ctx, PackageState &state);   // "&"
ParseResult HeaderCode(const ParseContext &ctx, PackageState &state); // "#"

// Dependency and product/platform ID: "(" or "[".
ParseResult DependencyCode(const ParseContext &ctx, PackageState &state);

// Embedded SIS: "@", and the language-dependent form "{".
ParseResult EmbeddedSISCode(const ParseContext &ctx, PackageState &state);
ParseResult LangSISCode(const ParseContext &ctx, PackageState &state);

// File statements: a double quote, and the language-dependent form "{".
ParseResult FileCode(const ParseContext &ctx, PackageState &state);
ParseResult FileMIMECode(const ParseContext &ctx, PackageState &state);
ParseResult LangFileCode(const ParseContext &ctx, PackageState &state);

// Show text and removed file: a double quote; language-dependent text "{".
ParseResult TextCode(const ParseContext &ctx, PackageState &state);
ParseResult RemoveCode(const ParseContext &ctx, PackageState &state);
ParseResult LangTextCode(const ParseContext &ctx, PackageState &state);

// Signature key: "*".
ParseResult KeyCode(const ParseContext &ctx, PackageState &state);

// Option list: "!".
ParseResult OptionCode(const ParseContext &ctx, PackageState &state);

// Comment ";", capabilities (pre-Symbian 9) and properties (Symbian 9) "+".
ParseResult CommentCode(const ParseContext &ctx, PackageState &state);
ParseResult CapCode(const ParseContext &ctx, PackageState &state);
ParseResult PropertyCode(const ParseContext &ctx, PackageState &state);

// Vendor names and logo (Symbian 9): ":", "%", "=".
ParseResult UniqueVendorCode(const ParseContext &ctx, PackageState &state);
ParseResult LocalVendorCode(const ParseContext &ctx, PackageState &state);
ParseResult LogoCode(const ParseContext &ctx, PackageState &state);

} // namespace cv::parsers
