#include "tools/impulse/ImageFormats.h"

#include "tools/impulse/PathNames.h"

#include <array>

namespace {

struct FormatEntry
{
    ImageFormat format;
    std::string_view name;
    std::array<std::string_view, 4> extensions;  // the first is the one the tool gives
};

constexpr FormatEntry kFormats[] = {
    {ImageFormat::Bmp, "bmp", {"bmp"}},
    {ImageFormat::Png, "png", {"png"}},
    {ImageFormat::Pgm, "pgm", {"pgm"}},
    {ImageFormat::Ppm, "ppm", {"ppm"}},
    {ImageFormat::Pnm, "pnm", {"pnm"}},
    {ImageFormat::Pam, "pam", {"pam"}},
    {ImageFormat::Jpeg, "jpeg", {"jpg", "jpeg", "jpe"}},
    {ImageFormat::Tiff, "tiff", {"tif", "tiff"}},
    {ImageFormat::Webp, "webp", {"webp"}},
};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::optional<ImageFormat> FormatNamed(std::string_view name)
{
    for (const auto& entry : kFormats) {
        if (entry.name == name)
            return entry.format;
    }
    return std::nullopt;
}

std::optional<ImageFormat> FormatFromName(std::string_view path)
{
    const std::string_view extension = ExtensionOf(path);
    if (extension.empty())
        return ImageFormat::Bmp;
    for (const auto& entry : kFormats) {
        for (const std::string_view known : entry.extensions) {
            if (!known.empty() && SameIgnoringCase(extension, known))
                return entry.format;
        }
    }
    return std::nullopt;
}

std::string ExtensionFor(ImageFormat format)
{
    for (const auto& entry : kFormats) {
        if (entry.format == format)
            return std::string(1, '.').append(entry.extensions[0]);
    }
    return {};
}

std::string FormatNames()
{
    std::string names;
    for (const auto& entry : kFormats)
        names.append(names.empty() ? "" : ", ").append(entry.name);
    return names;
}
