#include "addressbook/window/ABIcons.h"

#include "addressbook/NodeAttributes.h"

const char* IconForProtocol(std::int64_t protocol) {
    switch (protocol) {
        case 0: return "ftp";
        case 1: return "sftp";
        case 2: return "ssl";
        case 4: return "StdWebDavIcn";
        case 10: return "StdiDiskIcn";
        case 11: return "StdAmazonS3Icn";
        case 12: return "StdYouTubeIcn";
        case kProtocolPublishedBookHost: return "PABServer";
        default: return "StdSrvIcn";
    }
}

const char* IconForGroup(std::int64_t sortIndex) {
    switch (sortIndex) {
        case kGroupLocalNetwork: return "ablan";
        case kGroupBonjour: return "abbonjour";
        case kGroupRecent: return "abrecent";
        case kGroupQuickConnect: return "abquick";
        default: return sortIndex > kGroupSeparator ? kUserGroupIcon : "StdSrvIcn";
    }
}
