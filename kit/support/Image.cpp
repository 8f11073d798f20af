#include "Image.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Loaded add-ons by image id. Ids are never reused within a run, so a stale
// id held by a caller can never reach another add-on.
struct ImageTable {
	std::mutex lock;
	std::map<image_id, void*> handles;  // guarded by lock
	image_id nextId = 1;                // guarded by lock
};

ImageTable& Table()
{
	// Never destroyed: add-ons may be unloaded by objects that are destroyed
	// during exit, after function-local statics would be.
	static ImageTable* table = new ImageTable;
	return *table;
}

}  // namespace

image_id load_add_on(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	struct stat info;
	if (stat(path, &info) != 0)
		return B_ENTRY_NOT_FOUND;
	if (!S_ISREG(info.st_mode)) {
		fprintf(stderr, "load_add_on: %s is not a regular file\n", path);
		return B_NOT_AN_EXECUTABLE;
	}

	void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr) {
		const char* reason = dlerror();
		fprintf(stderr, "load_add_on: cannot load %s: %s\n", path,
			reason != nullptr ? reason : "unknown reason");
		return B_NOT_AN_EXECUTABLE;
	}

	ImageTable& table = Table();
	std::lock_guard<std::mutex> guard(table.lock);
	image_id id = table.nextId++;
	table.handles[id] = handle;
	return id;
}

status_t unload_add_on(image_id image)
{
	void* handle = nullptr;
	{
		ImageTable& table = Table();
		std::lock_guard<std::mutex> guard(table.lock);
		auto found = table.handles.find(image);
		if (found == table.handles.end())
			return B_BAD_IMAGE_ID;
		handle = found->second;
		table.handles.erase(found);
	}
	// Outside the lock: an add-on's destructors may load or unload others.
	dlclose(handle);
	return B_OK;
}

status_t get_image_symbol(image_id image, const char* name, int32 /*symbolType*/, void** location)
{
	if (name == nullptr || location == nullptr)
		return B_BAD_VALUE;
	ImageTable& table = Table();
	std::lock_guard<std::mutex> guard(table.lock);
	auto found = table.handles.find(image);
	if (found == table.handles.end())
		return B_BAD_IMAGE_ID;
	// dlsym's result may legitimately be null only for absolute symbols of
	// value 0, which no add-on exports; dlerror tells the two apart anyway.
	dlerror();
	void* symbol = dlsym(found->second, name);
	if (dlerror() != nullptr || symbol == nullptr)
		return B_MISSING_SYMBOL;
	*location = symbol;
	return B_OK;
}
