// SPDX-License-Identifier: MIT
#pragma once
// A storage that fails on purpose: an SQLite file layer over the default one
// that, while switched on, refuses writes with a chosen error (a full disk,
// an I/O error) or opens database files read-only as the default layer does
// when the operating system refuses write access. While it lives it is the
// default layer, so the code under test opens its database as always.
#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace lanxing::testing {

class FaultyVfs {
public:
    FaultyVfs()
    {
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "lanxing-faulty";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_base->szOsFile;
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = &FaultyVfs::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FaultyVfs()
    {
        sqlite3_vfs_unregister(&m_vfs);
        s_writeError = SQLITE_OK;
        s_readOnly = false;
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // Every write fails with `code` (SQLITE_OK: writes work again).
    static void failWrites(int code) { s_writeError = code; }
    // Database files opened from now on are read-only.
    static void openReadOnly(bool readOnly) { s_readOnly = readOnly; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real; // the default layer's file, right behind this one
    };

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* faulty = reinterpret_cast<File*>(file);
        faulty->real = reinterpret_cast<sqlite3_file*>(faulty + 1);
        if (s_readOnly && (flags & SQLITE_OPEN_MAIN_DB))
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        const int result = s_base->xOpen(s_base, name, faulty->real, flags, outFlags);
        faulty->base.pMethods = faulty->real->pMethods ? &s_methods : nullptr;
        return result;
    }

    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        const int error = s_writeError.load();
        return error != SQLITE_OK ? error : real(file)->pMethods->xWrite(real(file), data, amount, offset);
    }

    static const sqlite3_io_methods* methods(sqlite3_file* file) { return real(file)->pMethods; }

    static inline sqlite3_vfs* s_base = nullptr;
    static inline std::atomic<int> s_writeError{SQLITE_OK};
    static inline std::atomic<bool> s_readOnly{false};
    static inline const sqlite3_io_methods s_methods = {
        3,
        [](sqlite3_file* f) {
            const int r = methods(f)->xClose(real(f));
            f->pMethods = nullptr;
            return r;
        },
        [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) { return methods(f)->xRead(real(f), d, n, o); },
        &FaultyVfs::write,
        [](sqlite3_file* f, sqlite3_int64 size) { return methods(f)->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) { return methods(f)->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return methods(f)->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return methods(f)->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return methods(f)->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) { return methods(f)->xShmLock(real(f), offset, n, flags); },
        [](sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int remove) { return methods(f)->xShmUnmap(real(f), remove); },
        // No memory-mapped reads: every read goes through xRead.
        [](sqlite3_file*, sqlite3_int64, int, void** out) {
            *out = nullptr;
            return SQLITE_OK;
        },
        [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; },
    };

    sqlite3_vfs m_vfs;
};

} // namespace lanxing::testing
