#include "runtime/py_compat.h"

void* PyShDateTimeAPI = nullptr;

bool PyShDateTime_ImportAPI(void) {
    void* api = PyCapsule_Import("datetime.datetime_CAPI", 0);
    if (api == nullptr) {
        return false;
    }
    PyShDateTimeAPI = api;
    return true;
}
