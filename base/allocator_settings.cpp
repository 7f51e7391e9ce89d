// Settings of the memory allocator linked into the executables (jemalloc), which reads this
// variable when the program starts. Transparent huge pages for its blocks: the jobs reach large
// arrays at random (sums, totals, records by subject), and with 2 MiB pages such reads seldom
// miss the address cache, and fresh memory costs a fault per 2 MiB instead of per 4 KiB.
// Linked into executables only (see lodmatch_use_allocator), never into the sanitizer builds,
// whose allocator checks every access.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
