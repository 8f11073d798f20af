// Fuzz target for the text layout of a notice: the body, title and
// application name come from any program, and so does the window width
// (a settings attribute). The layout must take any bytes and any width
// without a crash, lay out every byte of the body and keep at least three
// lines.
//
// Input: 2 bytes of width (signed, pixels), 1 byte of flags (bit 0: an
// icon, bit 1: title position 1), then the body.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TextLayout.h"

using namespace Bellwether;

namespace {

// Widths that vary with the byte, so that breaks fall everywhere.
class ByteMetrics : public LayoutMetrics {
public:
	float HeadingHeight() const override { return 15.0f; }
	float HeadingDescent() const override { return 3.0f; }
	float LineHeight() const override { return 14.0f; }
	float PlainWidth(const char* text, int32 length) const override
	{
		float width = 0;
		for (int32 i = 0; i < length; i++)
			width += static_cast<float>(static_cast<unsigned char>(text[i]) % 11);
		return width;
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3)
		return 0;
	LayoutInput input;
	input.width = static_cast<float>(static_cast<int16_t>(data[0] | (data[1] << 8)));
	input.hasIcon = data[2] & 1;
	input.iconRight = 15;
	input.iconHeight = 15;
	input.titlePosition = (data[2] & 2) ? 1 : 0;
	const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
	input.app = "App";
	input.title = "Title";
	input.text = body.c_str(); // the body ends at its first NUL, as a C string does

	LayoutResult result = LayOutText(input, ByteMetrics());
	if (result.lines.size() < 3 || !std::isfinite(result.height))
		abort();

	// Every byte of the body is on a line, save the newlines and the one
	// leading space a wrapped line drops.
	size_t expanded = 0;
	for (const char* c = input.text; *c != '\0'; c++)
		expanded += *c == '\t' ? 4 : 1;
	size_t laidOut = 0;
	const size_t bodyLines = result.lines.size() - 2;
	for (size_t i = 2; i < result.lines.size(); i++)
		laidOut += static_cast<size_t>(result.lines[i].text.Length());
	if (laidOut > expanded || expanded - laidOut > 2 * bodyLines)
		abort();
	return 0;
}
