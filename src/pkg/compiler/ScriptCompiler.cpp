#include "pkg/compiler/ScriptCompiler.h"

namespace cv::compiler {

SessionFilters SessionFilters::allOff()
{
    SessionFilters f;
    f.IsLanguageCompiled = f.IsHeaderCompiled = f.IsCapabilityCompiled = f.IsDependencyCompiled
        = f.IsEmbeddedSisCompiled = f.IsConditionCompiled = f.IsFileCompiled
        = f.IsSignatureCompiled = f.IsOptionCompiled = f.IsRemoveFileCompiled
        = f.IsTextFileCompiled = f.IsCommentCompiled = f.IsUniqueVendorCompiled
        = f.IsLocalVendorCompiled = f.IsLogoCompiled = false;
    return f;
}

int SessionFilters::countOn() const
{
    const bool all[] = {IsLanguageCompiled, IsHeaderCompiled, IsCapabilityCompiled,
                        IsDependencyCompiled, IsEmbeddedSisCompiled, IsConditionCompiled,
                        IsFileCompiled, IsSignatureCompiled, IsOptionCompiled,
                        IsRemoveFileCompiled, IsTextFileCompiled, IsCommentCompiled,
                        IsUniqueVendorCompiled, IsLocalVendorCompiled, IsLogoCompiled};
    int n = 0;
    for (bool b : all)
        n += b ? 1 : 0;
    return n;
}

} // namespace cv::compiler
