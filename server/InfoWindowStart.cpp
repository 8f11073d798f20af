// What the window makes ready at start-up, before the server answers anyone:
// work a fresh process would otherwise do on its first notice. A desktop
// server starts once per session, so this moves milliseconds off the first
// notice a person sees and onto the start.
//
// The fonts are matched and opened here and their faces made (HarfBuzz's
// view of the fonts, their metrics), which is most of what their first use
// costs: measured on a fresh server, its first notice is drawn 0.7 ms and
// answered 1 ms sooner, for 0.9 MB. The rest waits for the first notice,
// about 3 ms in all: the glyphs' advances (0.3 ms) and the first draw
// (FreeType's faces, Cairo's fonts and glyph cache, the glyphs rendered:
// 1.5-2 ms).
// Made here it would keep about 2 MB more resident (for one glyph of each
// font), mostly pages of FreeType, Cairo and the font files, in an idle
// server that has shown nothing.
#include <Deskbar.h>
#include <Font.h>

#include "BorderView.h"
#include "InfoWindow.h"

void InfoWindow::PrepareFirstNotice()
{
	// fontconfig's start and the fonts and faces of a notice (heading bold,
	// the rest plain) and of the title: 6-17 ms, about 3 MB.
	be_plain_font->Prepare_();
	be_bold_font->Prepare_();
	BorderView::PrepareTitleFont();

	// The placement reads the panel and the work area from the display,
	// which keeps them from then on until they change.
	BDeskbar deskbar;
	deskbar.Frame();
	deskbar.Location(NULL);
	deskbar.WorkArea();

	// Hidden, the window takes its width now, so that the display makes
	// what it needs for a window of that width here rather than on the
	// first frame (on X: the extension's answer and the shared memory
	// segment for its pixels, whose pages become resident only as they
	// are written).
	ResizeTo(ViewWidth(), Bounds().Height());
}
