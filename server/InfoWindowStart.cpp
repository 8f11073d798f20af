// What the window makes ready at start-up, before the server answers anyone:
// work a fresh process would otherwise do on its first notice. A desktop
// server starts once per session, so this moves milliseconds off the first
// notice a person sees and onto the start.
//
// The fonts are matched and opened here, which is most of what their first
// use costs. The rest waits for the first notice, about 3.5 ms in all: the
// faces (HarfBuzz's view of the fonts, 0.5 ms), their glyphs (0.3 ms) and
// the first draw (FreeType's faces, Cairo's fonts and glyph cache, the
// glyphs rendered: 1.5-2 ms). Made here they would keep about 3 MB more
// resident, mostly pages of HarfBuzz, FreeType and the font files, in an
// idle server that has shown nothing.
#include <Deskbar.h>
#include <Font.h>

#include "BorderView.h"
#include "InfoWindow.h"

void InfoWindow::PrepareFirstNotice()
{
	// fontconfig's start and the fonts of a notice (heading bold, the rest
	// plain) and of the title: 5-15 ms, about 2 MB.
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
