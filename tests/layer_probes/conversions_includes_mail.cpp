// Compiled as a conversions source, this must compile: the mail files are
// below the conversions. It shows that the other probe fails for its
// include alone.
#include "mail/mail_in.h"
