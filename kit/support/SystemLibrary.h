// SystemLibrary: a library of the system that the kit opens when it is
// first needed instead of linking it. A linked library is loaded with the
// program and costs it resident memory at once (its symbol tables, which
// every symbol look-up of the process searches, and the pages its
// relocation and start touch) even when it is never called. The image
// decoders of the formats a process may never meet (JPEG, GIF, WebP, XPM)
// open theirs on the first image of the kind instead, and the x11 display
// opens libxkbcommon at the first key press.
//
// The library is opened with its own symbols kept local and is never
// closed: some register GObject types, which must stay. Opening a library
// that is missing fails quietly (the decoder then reads no image of that
// kind, as with a damaged file).
//
// Threads: any; each user opens its library once (a function-local static)
// and shares the functions it found.
#pragma once

namespace kit {

class SystemLibrary {
public:
	// Opens the library of that soname ("libjpeg.so.62").
	explicit SystemLibrary(const char* soname);

	bool IsOpen() const { return fHandle != nullptr; }

	// Finds the function `name` into `function`; false when the library
	// is not open or has no such symbol.
	template <typename Function> bool Find(const char* name, Function* function) const
	{
		*function = reinterpret_cast<Function>(Symbol(name));
		return *function != nullptr;
	}

private:
	void* Symbol(const char* name) const;

	void* fHandle;
};

} // namespace kit
