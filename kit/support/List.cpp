#include "List.h"

bool BList::AddItem(void* item)
{
	fItems.push_back(item);
	return true;
}

bool BList::AddItem(void* item, int32 index)
{
	if (index < 0 || index > CountItems())
		return false;
	fItems.insert(fItems.begin() + index, item);
	return true;
}

bool BList::AddList(const BList* list)
{
	if (!list)
		return false;
	fItems.insert(fItems.end(), list->fItems.begin(), list->fItems.end());
	return true;
}

bool BList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	fItems.erase(fItems.begin() + index);
	GiveBackSpareRoom();
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	void* item = fItems[index];
	fItems.erase(fItems.begin() + index);
	GiveBackSpareRoom();
	return item;
}

void BList::GiveBackSpareRoom()
{
	// A burst of thousands of items (a window's views) would otherwise keep
	// its room for good. Shrinking only below a quarter of the room keeps
	// the copying at a constant cost per removal.
	constexpr size_t kSmallRoom = 1024; // items
	if (fItems.capacity() > kSmallRoom && fItems.size() < fItems.capacity() / 4)
		fItems.shrink_to_fit();
}

void* BList::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[index];
}

int32 BList::IndexOf(const void* item) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i] == item)
			return static_cast<int32>(i);
	}
	return -1;
}
