// The crash reporter's thread registry: threads register by name so that a
// crash report can list them.
#pragma once

// Registers the calling thread under a name that stays valid for its life.
void registerThread(const char* name);
// Removes the calling thread from the registry.
void unregisterThread(void);

// Walks the registered threads, oldest registration first. Returns the number
// of threads; fills at most max names and ids.
int listThreads(const char** names, unsigned long* ids, int max);
