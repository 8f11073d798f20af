// A notice's icon from its message: an archived bitmap carried in the
// message, the icon the file manager shows for a file, or an image file.
// Whatever the source, the icon goes through rescale_bitmap, so the notice
// always owns a copy exactly as wide as it asked for.
#include <cstdio>
#include <memory>

#include <Bitmap.h>
#include <Path.h>
#include <TranslationUtils.h>

#include "InfoView.h"
#include "icon_utilities.h"

using namespace Bellwether;

BBitmap* InfoView::ExtractIcon(const char* prefix, BMessage* message, int16 size)
{
	const BString refField = BString(prefix) + "Ref";
	const BString typeField = BString(prefix) + "Type";

	BMessage archive;
	if (message->FindMessage(prefix, &archive) == B_OK) {
		// An archive that makes no valid bitmap gives no icon.
		BBitmap bitmap(&archive);
		return rescale_bitmap(&bitmap, size, -1);
	}

	int32 kind;
	if (message->FindInt32(typeField.String(), &kind) != B_OK)
		kind = kIconFromFileManager;

	entry_ref ref;
	if (message->FindRef(refField.String(), &ref) != B_OK)
		return NULL;
	BPath path(&ref);

	switch (kind) {
		case kIconFromFileManager: {
			std::unique_ptr<BBitmap> icon(ReadNodeIcon(path.Path(), size, true));
			return rescale_bitmap(icon.get(), size, -1);
		}
		case kIconFromImageFile: {
			std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.Path(), NULL));
			BBitmap* icon = rescale_bitmap(bitmap.get(), size, -1);
			if (icon == NULL)
				printf("Error reading bitmap\n");
			fflush(stdout);
			return icon;
		}
		default:
			return NULL;
	}
}
