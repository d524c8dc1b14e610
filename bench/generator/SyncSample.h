#pragma once
// A sample working folder for breviosync, to start it by hand against the
// loopback test server (tests/sync, brevio-test-server):
//   <folder>/work/             breviosync.ini: the window, records from the server's folder script
//   <folder>/work-unattended/  breviosync.ini and Usr.SET: the unattended run
//   <folder>/data/             the clipping database (Brevio.dbc, Data/, Mst/)
//   <folder>/server/           what the server serves: record files and page images
//   <folder>/images/           the local image folder, empty

#include <QString>
#include <cstddef>

namespace samplegen {

// `port`: where the test server will listen on 127.0.0.1. Throws VbError.
void WriteSyncSample(const QString& folder, quint16 port);

// The synchroniser's benchmark: the sample database with `existing` clippings
// already in Tbl_Art (with its index), a record file of `lines` new clippings
// for one user and group, and an unattended working folder that imports it.
void WriteSyncBenchmark(const QString& folder, quint16 port, std::size_t existing, std::size_t lines);

} // namespace samplegen
