#include "platform/SystemError.h"

#include <cerrno>

#include "base/Table.h"

namespace KvMetaData {
namespace {

struct ErrnoRow {
    int posix;
    DWORD error;
};

constexpr ErrnoRow kErrors[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_ACCESS_DENIED},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ESPIPE, ERROR_SEEK},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENXIO, ERROR_DEV_NOT_EXIST},  // a disk that was taken away
    {ENODEV, ERROR_DEV_NOT_EXIST},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},  // a network file system that does not answer
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EIO, ERROR_IO_DEVICE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

struct MessageRow {
    HRESULT result;
    std::u16string_view text;
};

constexpr MessageRow kMessages[] = {
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Unexpected failure"},
    {E_ACCESSDENIED, u"Access denied"},
    {E_OUTOFMEMORY, u"Out of memory"},
    {E_INVALIDARG, u"Invalid argument"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"File not found"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"Path not found"},
    {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), u"The file is in use"},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), u"The disk is full"},
    {HRESULT_FROM_WIN32(ERROR_IO_DEVICE), u"Input/output error"},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), u"The disk refused to change the file"},
    {HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST), u"The device is no longer there"},
    {HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT), u"The device did not answer in time"},
    {HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), u"The file is damaged or cut short"},
    {HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), u"The tags would outgrow the room that the file's format gives them"},
    {HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME), u"Too many levels of symbolic links"},
};

}  // namespace

HRESULT ResultOfErrno(int error) {
    const auto* row = FindRow(kErrors, &ErrnoRow::posix, error);
    return HRESULT_FROM_WIN32(row ? row->error : ERROR_GEN_FAILURE);
}

std::u16string_view SystemMessage(HRESULT result) {
    const auto* row = FindRow(kMessages, &MessageRow::result, result);
    return row ? row->text : std::u16string_view();
}

}  // namespace KvMetaData
