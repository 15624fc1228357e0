#pragma once
// The formats the tool writes, as one table: each format's name (for --format) and the file
// name extensions that ask for it. An output's format follows from its name; a name without an
// extension is BMP, as the programs write; an extension the table does not know asks for no
// format, and the caller refuses it rather than write something else under that name.

#include <optional>
#include <string>
#include <string_view>

// PNM is written as its name says: PGM (grey), PPM (RGB), PAM (any layout), or .pnm, the
// natural one of those for the picture.
enum class ImageFormat { Bmp, Png, Pgm, Ppm, Pnm, Pam, Jpeg, Tiff, Webp };

// The format --format names ("bmp", "png", "pgm", ...), or none.
std::optional<ImageFormat> FormatNamed(std::string_view name);

// The format the output's name asks for: by its extension (ExtensionOf) in any case, BMP
// without one; none for an extension that names no format the tool writes.
std::optional<ImageFormat> FormatFromName(std::string_view path);

// The extension the tool gives a name of that format, with its dot (".bmp").
std::string ExtensionFor(ImageFormat format);

// "bmp, png, ...": the formats, for messages.
std::string FormatNames();
