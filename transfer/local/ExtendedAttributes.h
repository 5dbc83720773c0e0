// Copying extended attributes between two open files or folders.
#pragma once

// Copies every attribute the source has that the destination takes. False
// when a "user." attribute could not be read or written: those are the
// user's own data. Attributes of the system's namespaces (security, ACLs,
// trusted) go where the system allows and are passed over otherwise, as a
// copy by another user or onto another file system must be able to.
bool CopyExtendedAttributes(int from, int to);
