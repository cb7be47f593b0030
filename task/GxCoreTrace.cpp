/*
 * Forwards each traced step, with its context, to the one installed sink, if any.
 */
#include "task/GxCoreTrace.h"

namespace {
GxCoreTraceSink g_Sink = nullptr;
void* g_Context = nullptr;
}  // namespace

void GxSetCoreTraceSink(GxCoreTraceSink sink, void* context)
{
    g_Sink = sink;
    g_Context = context;
}

void GxCoreTrace(const char* step)
{
    if (g_Sink) g_Sink(step, g_Context);
}
