// BList: an ordered list of untyped pointers. The list never owns what its
// items point to. Not thread-safe; the owner guards it.
#pragma once

#include <vector>

#include "SupportDefs.h"

class BList {
public:
	BList() = default;
	explicit BList(int32 initialAllocation) { fItems.reserve(initialAllocation > 0 ? initialAllocation : 0); }

	bool AddItem(void* item);
	bool AddItem(void* item, int32 index);
	bool AddList(const BList* list);
	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	void MakeEmpty() { fItems.clear(); }

	void* ItemAt(int32 index) const;
	void* FirstItem() const { return ItemAt(0); }
	void* LastItem() const { return ItemAt(CountItems() - 1); }
	bool HasItem(const void* item) const { return IndexOf(item) >= 0; }
	int32 IndexOf(const void* item) const;
	int32 CountItems() const { return static_cast<int32>(fItems.size()); }
	bool IsEmpty() const { return fItems.empty(); }
	void* const* Items() const { return fItems.data(); }

private:
	// After a removal: a list that once held many items and now holds few
	// gives its spare room back.
	void GiveBackSpareRoom();

	std::vector<void*> fItems;
};
