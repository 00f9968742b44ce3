#pragma once
// Condition expressions of PKG IF and ELSEIF lines as makesis builds them:
// read by the one condition reader the compile judges them with, within
// the depth the platform's reader takes, and turned into the stored form
// of either SIS writer.
//
//   makesis::ConditionParse p = makesis::parseCondition("Manufacturer = 0x2 AND NOT option1", 1);
//   if (p.ok) { sisx::Expression e = makesis::toSisx(p.root); ... }

#include "pkg/conditions/ConditionReader.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/SisxModel.h"

#include <QString>

namespace makesis {

using cv::conditions::CondNode;
using cv::conditions::ConditionParse;
using cv::conditions::conditionOfLine;

// The condition read for the platform (see cv::conditions::parseCondition),
// refused as it grows when its stored tree would be deeper than the
// platform's reader takes (a long AND chain is as deep as it has terms), so
// that no walk over the tree recurses past that bound.
ConditionParse parseCondition(const QString &text, int targetPlatform);

sisx::Expression toSisx(const CondNode &node);
sis::legacy::writer::Expr toLegacy(const CondNode &node);

} // namespace makesis
