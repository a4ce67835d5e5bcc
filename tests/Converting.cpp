/*
 * Flattens the variant that convert returns into one Outcome, so that a test compares plain values
 * whether the image was read or rejected.
 */
#include "Converting.h"

namespace mmlify::test {

Outcome convertImage(std::span<const std::uint8_t> image, const ConversionOptions& options) {
    auto converted = convert(image, options);
    if (const ReadError* error = std::get_if<ReadError>(&converted)) return {*error, {}, {}};
    const Document& document = std::get<Document>(converted);
    // The text is joined into a string of its own here because the document ends with this
    // function.
    return {std::nullopt, joined(document.pieces()), document.report()};
}

Outcome convertImage(std::span<const std::uint8_t> image, const Settings& settings) {
    ConversionOptions options;
    options.settings = settings;
    return convertImage(image, options);
}

std::string joined(const std::vector<std::string_view>& pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
}

std::string reportText(const std::vector<ChannelReport>& report) {
    std::string text;
    // No separator is added, so any line end has to come from reportLine.
    for (const ChannelReport& channel : report) text += reportLine(channel);
    return text;
}

}  // namespace mmlify::test
