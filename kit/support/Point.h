// BPoint: a position in a coordinate system (pixels, float). Plain value.
#pragma once

#include <cstdio>

#include "SupportDefs.h"

// Pairs two float coordinates, both 0 by default, and does its arithmetic on each separately: (3,
// 4) - (1, 1) is (2, 3). The plain operators return a new point, while the assigning ones change
// this one and return it for chaining.
class BPoint {
public:
	float x = 0.0f;
	float y = 0.0f;

	constexpr BPoint() = default;
	constexpr BPoint(float x_, float y_) : x(x_), y(y_) {}

	void Set(float x_, float y_)
	{
		x = x_;
		y = y_;
	}

	BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
	BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
	BPoint& operator+=(const BPoint& o)
	{
		x += o.x;
		y += o.y;
		return *this;
	}
	BPoint& operator-=(const BPoint& o)
	{
		x -= o.x;
		y -= o.y;
		return *this;
	}
	// Compares exactly, with no tolerance, so results that were rounded differently are unequal.
	bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
	bool operator!=(const BPoint& o) const { return !(*this == o); }

	void PrintToStream() const { printf("BPoint(x:%.1f, y:%.1f)\n", x, y); }
};

inline constexpr BPoint B_ORIGIN(0.0f, 0.0f);
