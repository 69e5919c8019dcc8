#pragma once

// What the two interface-definition modules share: the table that names one interface of a
// module's list, and the registration and class-object logic behind their exports. There is no
// cross-apartment marshalling on this platform (every object lives in the caller's process and
// is called directly), so a module's list and its registration are its whole content.

#include "platform/com_types.h"

#include <string>

// One interface of a module's list. `methods` counts every slot, IUnknown's three included;
// the registry records it as the interface's NumMethods.
struct proxy_file_info {
    const char* name;
    const IID* iid;
    const IID* base; // null when the base is IUnknown
    ULONG methods;
};

// A module's list: null-terminated array of tables, in list order.
using proxy_file_list = const proxy_file_info* const*;

namespace proxy_stub {

// Registers `module_path` as the proxy/stub server of every interface of `list` under `clsid`
// (HKCR\Interface\{iid} with its ProxyStubClsid32 and NumMethods, and
// HKCR\CLSID\{clsid}\InprocServer32), in one atomic registry change.
HRESULT register_server(proxy_file_list list, const CLSID& clsid, const std::string& module_path);

// Removes what register_server wrote: the interface keys that still name `clsid` (another module
// may have registered a shared interface since) and the class key when it still names
// `module_path`.
HRESULT unregister_server(proxy_file_list list, const CLSID& clsid, const std::string& module_path);

// The module's class object: answers IUnknown for the module's own class identifier (there are
// no proxies or stubs to build in-process), CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT get_class_object(const CLSID& own, REFCLSID clsid, REFIID iid, void** object);

// S_OK unless the class object is held.
HRESULT can_unload_now();

// Looks an interface identifier up in the list; null when the list does not hold it.
const proxy_file_info* find(proxy_file_list list, const IID& iid);

} // namespace proxy_stub
