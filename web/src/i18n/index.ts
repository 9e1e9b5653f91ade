export { en, type LanguagePack } from "./en";
export { zh } from "./zh";
export { countKey, isLocale, LOCALES, PACKS, translate, type Locale, type TextArg, type TextKey } from "./translate";
export { desktopText, listText, LOCALE_KEY, t, useI18n, type I18nState } from "./store";
export { formatDate, formatDateTime, formatRelativeTime, parseTimeText, relativeTimeChangesIn, useRelativeTime, useRerenderEvery, useRerenderWhile } from "./time";
