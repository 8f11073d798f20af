// What the window makes ready at start-up, before the server answers anyone:
// work a fresh process would otherwise do on its first notice. A desktop
// server starts once per session, so this moves milliseconds off the first
// notice a person sees and onto the start.
//
// The fonts themselves are not loaded here: the first face loaded and
// shaped costs the process about 3 MB more resident memory (the font files,
// HarfBuzz and FreeType at work), which an idle server should not hold
// before it has shown anything; that first face costs the first notice
// about 5 ms.
#include <Deskbar.h>
#include <Font.h>

#include "InfoWindow.h"

void InfoWindow::PrepareFirstNotice()
{
	// fontconfig's start: 5-10 ms, about 0.9 MB.
	BFont::PrepareFontConfig_();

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
