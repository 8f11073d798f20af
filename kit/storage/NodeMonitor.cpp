/*
 * Forwards watch and stop requests to the process's kit::MonitorThread; the handler forms first
 * build a BMessenger and return its error if that fails.
 */
#include "NodeMonitor.h"

#include "MonitorThread.h"

status_t watch_node(const node_ref* node, uint32 flags, BMessenger target)
{
	// Checked here because the node is dereferenced to make the call below.
	if (!node)
		return B_BAD_VALUE;
	return kit::MonitorThread::Default().Watch(*node, flags, target);
}

status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper)
{
	status_t status = B_OK;
	BMessenger target(handler, looper, &status);
	if (status != B_OK)
		return status;
	return watch_node(node, flags, target);
}

status_t stop_watching(BMessenger target)
{
	return kit::MonitorThread::Default().StopWatchingAll(target);
}

status_t stop_watching(const BHandler* handler, const BLooper* looper)
{
	status_t status = B_OK;
	BMessenger target(handler, looper, &status);
	if (status != B_OK)
		return status;
	return stop_watching(target);
}
