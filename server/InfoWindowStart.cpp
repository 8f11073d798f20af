// What the window makes ready at start-up, before the server answers anyone:
// work a fresh process would otherwise do on its first notice. A desktop
// server starts once per session, so this moves milliseconds off the first
// notice a person sees and onto the start.
//
// The fonts are matched and opened here and their faces made (HarfBuzz's
// view of the fonts, their metrics), which is most of what their first use
// costs: measured on a fresh server, its first notice is drawn 0.7 ms and
// answered 1 ms sooner, for 0.9 MB. The faces also shape the printable
// ASCII characters (HarfBuzz's shaping plans, the advances): the first
// notice is drawn about 0.5 ms sooner for about 450 KB. Then what the first
// draw with each font needs before its first glyph: FreeType's library and
// its face of each font file, the autohinter's view of each face, and
// Cairo's fonts: the first notice is drawn about 1 ms sooner (3.1-3.5 ->
// 2.1-2.7 ms on Xvfb) for about 0.9 MB (FreeType's pages, the font files'
// glyph outlines the autohinter reads). The rest waits for the first
// notice: each glyph loaded, hinted and rendered the first time it is
// drawn (about 20 us a glyph), Cairo's and pixman's glyph caches (256 KB
// for pixman's table), and the drawing code's pages.
#include <algorithm>

#include <Deskbar.h>
#include <Font.h>
#include <RunnerTimer.h>

#include "BorderView.h"
#include "InfoWindow.h"

void InfoWindow::PrepareFirstNotice()
{
	// fontconfig's start and the fonts and faces of a notice (heading bold,
	// the rest plain) and of the title: 6-17 ms, about 3 MB. Then the
	// glyphs a notice's first frame most likely draws: the title's, and the
	// small letters and digits of both faces (capitals and punctuation are
	// fewer in a text and wait): about 3 ms and 0.6 MB here, 0.7-0.9 ms
	// less for the first notice to be drawn.
	const char* kCommonCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";
	be_plain_font->Prepare_(kCommonCharacters);
	be_bold_font->Prepare_(kCommonCharacters);
	fBorder->PrepareTitleFont();

	// The process's one timer thread, which the first notice's time-out
	// would otherwise start in the middle of its first frame.
	kit::RunnerTimer::Start();

	// The placement reads the panel and the work area from the display,
	// which keeps them from then on until they change.
	BDeskbar deskbar;
	deskbar.Frame();
	deskbar.Location(NULL);
	deskbar.WorkArea();

	// Hidden, the window takes its width now, and the height of a window
	// that shows one notice of a few lines (about 70-90 pixels), so that
	// the display makes what it needs for its first frame here rather than
	// then (on X: the extension's answer, the shared memory segment for
	// its pixels, and that segment's pages for these rows: 0.1 ms of the
	// first frame, about 110 KB). The first notice gives it its own height.
	const float kFirstFrameHeight = 95.0f;
	ResizeTo(ViewWidth(), std::max(Bounds().Height(), kFirstFrameHeight));
}
