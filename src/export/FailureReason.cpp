/*
 * Turns an errno value into a short Russian phrase through one switch, in which codes that mean
 * the same to the user share their words.
 */
#include "export/FailureReason.h"

#include <cerrno>

namespace quorvant {

std::string failureReason(int code)
{
    // The phrases start in lower case and carry no full stop, so that they can follow a colon in a
    // longer message.
    switch (code) {
    case ENOSPC:
        return "на диске не хватает места";
    case EDQUOT:
        return "превышена дисковая квота";
    case EFBIG:
        return "файл больше, чем допускает система";
    case EROFS:
        return "диск доступен только для чтения";
    case EACCES:
    case EPERM:
        return "нет прав на запись";
    case ENOENT:
        return "такой папки нет";
    case ENOTDIR:
        return "часть пути к файлу — не папка";
    case EISDIR:
        return "это папка";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case EINVAL:
    case EILSEQ:
        return "такое имя файла на этом диске недопустимо";
    case ELOOP:
        return "в пути слишком много символических ссылок";
    case EIO:
        return "ошибка ввода-вывода: диск неисправен или отключён";
    case ENOMEM:
        return "не хватает памяти";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    // ETXTBSY comes from writing to a program file that is being executed.
    case ETXTBSY:
    case EBUSY:
        return "файл занят другой программой";
    case ENXIO:
    case ENODEV:
        return "устройство недоступно";
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return "сетевой диск недоступен";
    default:
        // The number stays in the text so that an unlisted code can still be identified; 0 also
        // ends up here.
        return "системная ошибка " + std::to_string(code);
    }
}

} // namespace quorvant
