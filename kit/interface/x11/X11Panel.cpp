/*
 * Splits into readers and rules: ReadDocks and ReadWorkArea ask the X server for dock windows and
 * reserved space, while ChoosePanel, PanelFromWorkArea and MonitorWorkArea compute from plain
 * values. ChoosePanel ranks the docks with the help of EdgeOf and describes the winner through
 * LocationOf; PanelFromWorkArea infers a band from the work area alone. Rectangles include their
 * last pixel, which is where the additions and subtractions of one come from. No result is kept
 * between calls.
 */
#include "X11Panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "X11Connection.h"
#include "XcbReply.h"

namespace kit {

namespace {

// The values are the last field of the rank in ChoosePanel, so renumbering them changes which of
// two otherwise equal docks wins.
enum class Edge { kTop = 0, kBottom = 1, kRight = 2, kLeft = 3 };

// The edge a dock stands on: the side its strut reserves most of, else the
// monitor edge it is nearest to.
Edge EdgeOf(const DockInfo& dock, BRect monitor)
{
	uint32 largest = 0;
	Edge edge = Edge::kTop;
	const std::pair<int, Edge> sides[] = {{kStrutTop, Edge::kTop},
	                                      {kStrutBottom, Edge::kBottom},
	                                      {kStrutRight, Edge::kRight},
	                                      {kStrutLeft, Edge::kLeft}};
	// The strict comparison lets the earlier side keep a tie: struts of 40 at both the top and the
	// left give kTop.
	for (auto [index, side] : sides) {
		if (dock.strut[index] > largest) {
			largest = dock.strut[index];
			edge = side;
		}
	}
	if (largest > 0)
		return edge;
	// Reached only when all four struts are zero. The absolute values let a dock slightly outside
	// the monitor still count as near, and min_element returns the first of equal distances, so
	// the order of this table settles ties.
	const std::pair<float, Edge> distances[] = {
	        {std::fabs(dock.frame.top - monitor.top), Edge::kTop},
	        {std::fabs(monitor.bottom - dock.frame.bottom), Edge::kBottom},
	        {std::fabs(monitor.right - dock.frame.right), Edge::kRight},
	        {std::fabs(dock.frame.left - monitor.left), Edge::kLeft}};
	auto nearest = std::min_element(std::begin(distances), std::end(distances),
	                                [](const auto& a, const auto& b) { return a.first < b.first; });
	return nearest->second;
}

bool HasStrut(const DockInfo& dock)
{
	return dock.strut[0] || dock.strut[1] || dock.strut[2] || dock.strut[3];
}

deskbar_location LocationOf(const DockInfo& dock, Edge edge, BRect monitor)
{
	// Both centre tests are strict, so a dock exactly in the middle counts as left or upper.
	float centreX = (dock.frame.left + dock.frame.right) / 2;
	float centreY = (dock.frame.top + dock.frame.bottom) / 2;
	bool rightHalf = centreX > (monitor.left + monitor.right) / 2;
	// A bar of half the monitor's height or more counts as standing at the top.
	bool lowerHalf = dock.frame.Height() < monitor.Height() / 2 &&
	                 centreY > (monitor.top + monitor.bottom) / 2;
	switch (edge) {
		case Edge::kTop:
			if (dock.frame.Width() >= monitor.Width() / 2)
				return B_DESKBAR_TOP;
			return rightHalf ? B_DESKBAR_RIGHT_TOP : B_DESKBAR_LEFT_TOP;
		case Edge::kBottom:
			if (dock.frame.Width() >= monitor.Width() / 2)
				return B_DESKBAR_BOTTOM;
			return rightHalf ? B_DESKBAR_RIGHT_BOTTOM : B_DESKBAR_LEFT_BOTTOM;
		case Edge::kRight:
			return lowerHalf ? B_DESKBAR_RIGHT_BOTTOM : B_DESKBAR_RIGHT_TOP;
		case Edge::kLeft:
			return lowerHalf ? B_DESKBAR_LEFT_BOTTOM : B_DESKBAR_LEFT_TOP;
	}
	// The four edges have all returned above; this only gives the function a result after the
	// switch.
	return B_DESKBAR_RIGHT_TOP;
}

} // namespace

bool ChoosePanel(BRect monitor, const std::vector<DockInfo>& docks, BRect* frame,
                 deskbar_location* location)
{
	const DockInfo* best = nullptr;
	// Tuples compare field by field and the smaller wins: a dock with a strut on another monitor
	// (0, 1, ...) beats a strutless one on this monitor (1, 0, ...), whatever their edges.
	auto rank = [&](const DockInfo& dock) {
		return std::make_tuple(HasStrut(dock) ? 0 : 1, monitor.Intersects(dock.frame) ? 0 : 1,
		                       static_cast<int>(EdgeOf(dock, monitor)));
	};
	for (const DockInfo& dock : docks) {
		if (!dock.frame.IsValid())
			continue;
		// Strictly less, so among equal ranks the dock listed first stays.
		if (!best || rank(dock) < rank(*best))
			best = &dock;
	}
	// The caller's frame and location are left untouched when no dock has a valid frame.
	if (!best)
		return false;
	*frame = best->frame;
	*location = LocationOf(*best, EdgeOf(*best, monitor), monitor);
	return true;
}

bool PanelFromWorkArea(BRect monitor, BRect workArea, BRect* frame, deskbar_location* location)
{
	if (!monitor.IsValid() || !workArea.IsValid())
		return false;
	// Pixels kept free at each edge, negative where the work area reaches past the monitor. With
	// monitor rows 0 to 1079 and a work area ending at row 1039, bottom is 40 and the band becomes
	// rows 1040 to 1079.
	const float top = workArea.top - monitor.top;
	const float bottom = monitor.bottom - workArea.bottom;
	const float right = monitor.right - workArea.right;
	const float left = workArea.left - monitor.left;
	float widest = std::max({top, bottom, right, left});
	// A work area beyond the monitor on every side (another monitor beside
	// it) or more than half of it reserved is no panel we can use.
	if (widest < 1 || widest > std::min(monitor.Width(), monitor.Height()) / 2)
		return false;
	// `widest` is a copy of one of the four values, so exact float comparison finds it and the
	// last branch can only be the left edge.
	if (top == widest) {
		frame->Set(monitor.left, monitor.top, monitor.right, monitor.top + top - 1);
		*location = B_DESKBAR_TOP;
	} else if (bottom == widest) {
		frame->Set(monitor.left, monitor.bottom - bottom + 1, monitor.right, monitor.bottom);
		*location = B_DESKBAR_BOTTOM;
	} else if (right == widest) {
		frame->Set(monitor.right - right + 1, monitor.top, monitor.right, monitor.bottom);
		*location = B_DESKBAR_RIGHT_TOP;
	} else {
		frame->Set(monitor.left, monitor.top, monitor.left + left - 1, monitor.bottom);
		*location = B_DESKBAR_LEFT_TOP;
	}
	return true;
}

BRect MonitorWorkArea(BRect monitor, BRect root, const std::vector<DockInfo>& docks,
                      BRect workArea)
{
	// Docks on the same edge do not add up; the deepest band counts, so top struts of 30 and 50
	// reserve 50.
	BRect area = monitor;
	for (const DockInfo& dock : docks) {
		// A band reaches this monitor only when it overlaps it.
		const float top = root.top + dock.strut[kStrutTop];
		const float bottom = root.bottom - dock.strut[kStrutBottom];
		const float left = root.left + dock.strut[kStrutLeft];
		const float right = root.right - dock.strut[kStrutRight];
		// `top` is the first free row, so the band's last row is top - 1; `bottom` is the last
		// free row. A left strut of 60 on a root starting at 0 ends at column 59 and leaves a
		// monitor starting at column 1920 alone.
		if (dock.strut[kStrutTop] && top - 1 >= monitor.top)
			area.top = std::max(area.top, top);
		if (dock.strut[kStrutBottom] && bottom + 1 <= monitor.bottom)
			area.bottom = std::min(area.bottom, bottom);
		if (dock.strut[kStrutLeft] && left - 1 >= monitor.left)
			area.left = std::max(area.left, left);
		if (dock.strut[kStrutRight] && right + 1 <= monitor.right)
			area.right = std::min(area.right, right);
	}
	if (workArea.IsValid() && (area & workArea).IsValid())
		area = area & workArea;
	// Struts that together leave no room are ignored as a whole, so a valid monitor gives a valid
	// area.
	return area.IsValid() ? area : monitor;
}

bool ReadWorkArea(X11Connection& connection, BRect* workArea)
{
	xcb_ewmh_connection_t& ewmh = connection.Ewmh();
	xcb_ewmh_get_workarea_reply_t reply;
	if (!xcb_ewmh_get_workarea_reply(&ewmh, xcb_ewmh_get_workarea(&ewmh, connection.ScreenNumber()),
	                                 &reply, nullptr))
		return false;
	int32 desktop = connection.CurrentWorkspace();
	bool found = false;
	if (reply.workarea_len > 0) {
		// The cast turns a negative workspace into a huge index (-1 becomes 4294967295), so it
		// falls back to the first entry just as one past the end does.
		const xcb_ewmh_geometry_t& area =
		        reply.workarea[static_cast<uint32>(desktop) < reply.workarea_len ? desktop : 0];
		if (area.width > 0 && area.height > 0) {
			workArea->Set(area.x, area.y, static_cast<float>(area.x) + area.width - 1,
			              static_cast<float>(area.y) + area.height - 1);
			found = true;
		}
	}
	// `area` refers to memory owned by the reply, so its values have to be copied out before this.
	xcb_ewmh_get_workarea_reply_wipe(&reply);
	return found;
}

std::vector<DockInfo> ReadDocks(X11Connection& connection)
{
	xcb_connection_t* c = connection.Connection();
	xcb_ewmh_connection_t& ewmh = connection.Ewmh();

	// Candidates: the managed clients (under a reparenting window manager the
	// root's children are frames) and the root's own children (no manager).
	std::set<xcb_window_t> seen;
	// Keeps the order of discovery, clients first, which carries through to the result and so
	// decides ties in ChoosePanel; `seen` only keeps a window found both ways from being listed
	// twice.
	std::vector<xcb_window_t> candidates;
	xcb_ewmh_get_windows_reply_t clients;
	if (xcb_ewmh_get_client_list_reply(&ewmh,
	                                   xcb_ewmh_get_client_list(&ewmh, connection.ScreenNumber()),
	                                   &clients, nullptr)) {
		for (uint32 i = 0; i < clients.windows_len; i++) {
			if (seen.insert(clients.windows[i]).second)
				candidates.push_back(clients.windows[i]);
		}
		xcb_ewmh_get_windows_reply_wipe(&clients);
	}
	XcbReply<xcb_query_tree_reply_t> tree(
	        xcb_query_tree_reply(c, xcb_query_tree(c, connection.Root()), nullptr));
	if (tree) {
		xcb_window_t* children = xcb_query_tree_children(tree.get());
		int count = xcb_query_tree_children_length(tree.get());
		for (int i = 0; i < count; i++) {
			if (seen.insert(children[i]).second)
				candidates.push_back(children[i]);
		}
	}

	// One pipelined pass for the types and map states, one for the docks.
	// Each candidate also tells us when its type or struts change, which
	// makes the desktop cache stale. It may be gone already: the error of
	// that request is dropped.
	const uint32 propertyMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
	std::vector<xcb_get_property_cookie_t> typeCookies;
	std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
	for (xcb_window_t window : candidates) {
		// Setting the mask replaces whatever this connection had selected on the window. It is
		// sent before the type is asked for, so a change made after the type was read still raises
		// an event.
		if (!connection.Find(window)) { // ours keep their own event mask
			xcb_void_cookie_t watch = xcb_change_window_attributes_checked(
			        c, window, XCB_CW_EVENT_MASK, &propertyMask);
			xcb_discard_reply(c, watch.sequence);
		}
		typeCookies.push_back(xcb_ewmh_get_wm_window_type(&ewmh, window));
		attributeCookies.push_back(xcb_get_window_attributes(c, window));
	}
	std::vector<xcb_window_t> docks;
	// The cookies were pushed in step with the candidates, so index i matches in all three
	// vectors. A window that has gone yields no replies and is passed over.
	for (size_t i = 0; i < candidates.size(); i++) {
		bool isDock = false;
		xcb_ewmh_get_atoms_reply_t types;
		if (xcb_ewmh_get_wm_window_type_reply(&ewmh, typeCookies[i], &types, nullptr)) {
			for (uint32 t = 0; t < types.atoms_len; t++)
				isDock = isDock || types.atoms[t] == ewmh._NET_WM_WINDOW_TYPE_DOCK;
			xcb_ewmh_get_atoms_reply_wipe(&types);
		}
		XcbReply<xcb_get_window_attributes_reply_t> attributes(
		        xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
		if (isDock && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
			docks.push_back(candidates[i]);
	}

	struct Pending {
		xcb_get_property_cookie_t partial, strut;
		xcb_get_geometry_cookie_t geometry;
		xcb_translate_coordinates_cookie_t origin;
	};
	std::vector<Pending> pending;
	for (xcb_window_t window : docks) {
		// Both strut properties are asked for at once to save a round trip; the older one matters
		// only if the partial one is absent. Translating the window's own origin gives root
		// coordinates even when its parent is a window manager's frame.
		pending.push_back({xcb_ewmh_get_wm_strut_partial(&ewmh, window),
		                   xcb_ewmh_get_wm_strut(&ewmh, window), xcb_get_geometry(c, window),
		                   xcb_translate_coordinates(c, window, connection.Root(), 0, 0)});
	}
	std::vector<DockInfo> result;
	for (Pending& p : pending) {
		DockInfo dock;
		xcb_ewmh_wm_strut_partial_t partial;
		xcb_ewmh_get_extents_reply_t strut;
		if (xcb_ewmh_get_wm_strut_partial_reply(&ewmh, p.partial, &partial, nullptr)) {
			dock.strut[kStrutLeft] = partial.left;
			dock.strut[kStrutRight] = partial.right;
			dock.strut[kStrutTop] = partial.top;
			dock.strut[kStrutBottom] = partial.bottom;
			// The reply nobody will read must be dropped, or XCB would hold on to it.
			xcb_discard_reply(c, p.strut.sequence);
		} else if (xcb_ewmh_get_wm_strut_reply(&ewmh, p.strut, &strut, nullptr)) {
			dock.strut[kStrutLeft] = strut.left;
			dock.strut[kStrutRight] = strut.right;
			dock.strut[kStrutTop] = strut.top;
			dock.strut[kStrutBottom] = strut.bottom;
		}
		// Both replies are collected before either is tested, so neither is left waiting when the
		// dock is skipped. Without any strut the zeros of DockInfo stand and EdgeOf goes by
		// distance.
		XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
		XcbReply<xcb_translate_coordinates_reply_t> origin(
		        xcb_translate_coordinates_reply(c, p.origin, nullptr));
		if (!geometry || !origin)
			continue; // the dock went away meanwhile
		dock.frame.Set(origin->dst_x, origin->dst_y, origin->dst_x + geometry->width - 1,
		               origin->dst_y + geometry->height - 1);
		result.push_back(dock);
	}
	return result;
}

} // namespace kit
