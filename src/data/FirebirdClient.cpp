#include "FirebirdClient.h"

namespace FirebirdClient {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

QString formatStatus(Firebird::IStatus* status)
{
    char buffer[2048] = {};
    master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    return QString::fromUtf8(buffer).trimmed();
}

} // namespace FirebirdClient
