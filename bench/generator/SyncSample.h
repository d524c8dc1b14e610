#pragma once
// A sample working folder for breviosync, to start it by hand against the
// loopback test server (tests/sync, brevio-test-server):
//   <folder>/work/             breviosync.ini: the window, records from the server's folder script
//   <folder>/work-unattended/  breviosync.ini and Usr.SET: the unattended run
//   <folder>/data/             the clipping database (Brevio.dbc, Data/, Mst/)
//   <folder>/server/           what the server serves: record files and page images
//   <folder>/images/           the local image folder, empty

#include <QString>

namespace samplegen {

// `port`: where the test server will listen on 127.0.0.1. Throws VbError.
void WriteSyncSample(const QString& folder, quint16 port);

} // namespace samplegen
