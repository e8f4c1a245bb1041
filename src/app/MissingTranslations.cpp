/*
 * Answers for a single Qt context by exact match of the source text in a fixed table.
 */
#include "app/MissingTranslations.h"

#include <string_view>

namespace quorvant {

QString MissingTranslations::translate(const char* context, const char* sourceText, const char*, int) const
{
    // The null checks come first: a string_view must not be built from a null pointer.
    if (!context || !sourceText || std::string_view(context) != "QAbstractFileIconProvider")
        return {};
    static const struct {
        std::string_view source;
        const char* russian;
    } texts[] = { { "Folder", "Папка" }, { "Drive", "Диск" }, { "Shortcut", "Ярлык" },
        { "Unknown", "Неизвестный" } };
    for (const auto& text : texts)
        if (text.source == sourceText)
            return QString::fromUtf8(text.russian);
    // A null QString makes Qt ask the translator installed before this one.
    return {};
}

} // namespace quorvant
