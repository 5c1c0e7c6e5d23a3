#pragma once
// The studio's one cloud key-value store, shared by all of its applications: a Redis server when
// ZENTREL_CLOUD_KV_URL=redis://host:port[/db] is set, else the embedded database
// $XDG_DATA_HOME/zentrel/cloud-kv.sqlite3.

#include "Platform/Core/MainQueue.h"
#include "Platform/Storage/CloudKeyValueStore.h"

#include <memory>

namespace zentrel {

// Read from the environment at each call.
platform::CloudKeyValueStoreOptions cloudStoreOptionsFromEnvironment();

// The process's store, opened on first use from the environment and kept for the process's
// lifetime; its change reports go to MainQueue::main(). Any thread.
std::shared_ptr<platform::CloudKeyValueStore> sharedCloudStore();

}  // namespace zentrel
