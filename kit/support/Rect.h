// BRect: a rectangle whose four edges are all inside it. Width() is
// right - left, so a rectangle from 0 to 9 is 10 pixels wide but has the
// width 9; IntegerWidth() rounds that up. A rectangle is valid while
// left <= right and top <= bottom. Plain value.
#pragma once

#include <cmath>
#include <cstdio>

#include "Point.h"

// Keeps four float edges and derives sizes, corners, moves and set operations from them. Nothing
// here puts crossed edges in order, so constructors, setters, insets and intersections can leave
// an invalid rectangle, which IsValid() detects. The moving and insetting methods change the
// object and return it for chaining; their Copy forms do the same work on a copy.
class BRect {
public:
	float left = 0.0f;
	float top = 0.0f;
	// Right and bottom start one below left and top, so a default rectangle is invalid rather than
	// one pixel in size.
	float right = -1.0f;
	float bottom = -1.0f;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }
	BPoint LeftBottom() const { return BPoint(left, bottom); }
	BPoint RightTop() const { return BPoint(right, top); }
	void SetLeftTop(BPoint p)
	{
		left = p.x;
		top = p.y;
	}
	void SetRightBottom(BPoint p)
	{
		right = p.x;
		bottom = p.y;
	}

	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	// Rounds the distance between the edges, not the number of pixels: 0 to 9 gives 9, and 0 to
	// 9.2 gives 10.
	int32 IntegerWidth() const { return static_cast<int32>(std::ceil(right - left)); }
	int32 IntegerHeight() const { return static_cast<int32>(std::ceil(bottom - top)); }
	bool IsValid() const { return left <= right && top <= bottom; }

	// Both sides move, so the width shrinks by twice dx: 0 to 9 inset by 2 is 2 to 7. Negative
	// amounts grow the rectangle, and too large ones cross the edges: inset by 5 gives 5 to 4.
	BRect& InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	BRect& InsetBy(BPoint d) { return InsetBy(d.x, d.y); }
	BRect InsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		return r.InsetBy(dx, dy);
	}
	BRect& OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
	BRect OffsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		return r.OffsetBy(dx, dy);
	}
	// Turns the target into a distance, so all edges shift together: with left at 10, an x of 4
	// offsets by -6.
	BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
	BRect OffsetToCopy(float x, float y) const
	{
		BRect r(*this);
		return r.OffsetTo(x, y);
	}

	// Edges count as inside.
	bool Contains(BPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
	// Compares edges only and does not test validity, so a default rectangle counts as contained
	// in one from 0, 0 to 9, 9.
	bool Contains(BRect r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	bool Intersects(BRect r) const
	{
		if (!IsValid() || !r.IsValid())
			return false;
		// Two rectangles are apart only if one lies wholly past an edge of the other; sharing just
		// an edge counts as meeting.
		return !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
	}

	// Intersection and union.
	BRect operator&(BRect r) const
	{
		// Without overlap the edges come out crossed: 0 to 4 and 6 to 9 give left 6 and right 4,
		// which is invalid.
		return BRect(std::fmax(left, r.left), std::fmax(top, r.top), std::fmin(right, r.right),
			std::fmin(bottom, r.bottom));
	}
	BRect operator|(BRect r) const
	{
		// Spans both rectangles and any gap between them. An invalid operand still takes part: a
		// default one joined with 5, 5, 9, 9 gives 0, 0, 9, 9.
		return BRect(std::fmin(left, r.left), std::fmin(top, r.top), std::fmax(right, r.right),
			std::fmax(bottom, r.bottom));
	}

	bool operator==(const BRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	bool operator!=(const BRect& r) const { return !(*this == r); }

	void PrintToStream() const
	{
		printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
	}
};
