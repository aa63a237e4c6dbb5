import type { Dictionary } from './types';

export const enUS: Dictionary = {
  vault: {
    setup: {
      title: 'Choose a project folder',
      intro: 'Recordings, captions and notes of your lectures are kept in this folder.',
      pathLabel: 'Folder path',
      useDefault: 'Use default location',
      pick: 'Choose folder',
      create: 'Create and continue',
      ready: 'Project folder ready',
    },
    error: {
      not_absolute: 'Choose a full folder path',
      is_root: "A drive root can't be used directly",
      not_a_directory: 'This path is a file, not a folder',
      not_writable: 'No write permission for this folder',
      create_failed: "Couldn't create this folder",
      no_documents_dir: "Couldn't find the system Documents folder",
      unknown: "Couldn't access this folder. Choose again or retry later",
    },
  },
  settings: {
    general: {
      language: 'Interface language',
    },
    issue: {
      readFailed: "Can't read the settings file; another program may be using it. Using defaults for now, and changes won't be saved",
      unavailable:
        "The background service didn't respond, so settings couldn't load ({code}). Using defaults, and changes won't be saved. Please restart vorn",
      corrupt: 'The settings file was corrupted. Backed up as {file} and restored defaults',
      corruptNoBackup:
        "The settings file is corrupted and couldn't be backed up. Using defaults, and changes won't be saved",
      newer: "The settings file is from a newer vorn, so it's read-only for now. Please update to the latest version",
      retry: 'Reload',
    },
    saveFailed: "Couldn't save settings",
  },
  duration: {
    seconds: '{n} sec',
    minutes: '{n} min',
    minutesSeconds: '{m} min {s} sec',
    hours: '{n} hr',
    hoursMinutes: '{h} hr {m} min',
    days: '{n} {n|day|days}',
    daysHours: '{d} {d|day|days} {h} hr',
  },
  nav: {
    label: 'Main navigation',
    live: 'Live',
    library: 'Library',
    settings: 'Settings',
    account: 'Account',
    ear: 'Prompter',
    dev: 'Developer',
    back: 'Back',
    forward: 'Forward',
  },
  toast: {
    region: 'Notifications',
    dismiss: 'Dismiss notification',
  },
  undo: {
    done: 'Undone: {label}',
    failed: "Couldn't undo: {label}",
  },
  hotkeys: {
    conflict: 'The hotkey {key} for "{name}" is already used by another program',
    unavailable: "Global hotkeys aren't available on this system",
    label: {
      toggle: 'Start or pause recording',
      mark: 'Mark this moment',
      floating: 'Show or hide the captions window',
    },
  },
  tray: {
    tooltip: {
      idle: '{name} · Ready',
      live: '{name} · Recording',
      paused: '{name} · Paused',
      connecting: '{name} · Connecting…',
    },
    show: 'Open main window',
    start: 'Start recording',
    pause: 'Pause recording',
    resume: 'Resume recording',
    floating: 'Captions window',
    quit: 'Quit',
  },
  floating: {
    close: 'Close floating window (keeps recording)',
  },
  update: {
    software: 'Software update',
    autoCheck: 'Check automatically',
    autoCheckHint: 'Checks in the background and lets you know about new versions. If off, check manually',
  },
  live: {
    audioGap: 'Audio gap · {duration}',
    backfillPending: 'Offline {duration} · Recovering',
    backfillDone: 'Recovered · Offline {duration}',
    speaker: 'Speaker {n}',
    recovered: "Recovered {count} {count|recording|recordings} that didn't end properly ({minutes} min total). Find them in Recent",
    continue: 'Continue this recording',
    error: {
      missingKey: 'No speech recognition API key set up',
      audio: "Can't use the selected audio device",
      auth: 'Invalid speech recognition API key',
      quota: 'Speech recognition quota exceeded or too many concurrent sessions',
      network: 'Network connection failed',
      protocol: 'The speech recognition service returned unreadable data',
      unsupported: 'This recognition service only works in the desktop app',
      unknown: 'Speech recognition error',
    },
  },
  analysis: {
    title: 'Key Points',
  },
  record: {
    busy: 'The transcript file is held by another program (possibly OneDrive, antivirus or the preview pane). Retrying automatically',
    audioFailed: "Couldn't save the original audio (the disk may be full). Captions and transcript are still recorded",
    failed: "Couldn't save. Check the project folder and disk space",
  },
  // How the stored names read in the interface; on disk they stay Chinese.
  mediaImport: {
    folder: 'Media Transcripts',
  },
  knowledge: {
    recent: 'Recent',
  },
  official: {
    error: {
      authInvalid:
        'Your official service sign-in has expired (maybe the account signed in on another computer). Sign out on the Account page and sign in again',
      authMissing: "You're not signed in to the official service. Sign in on the Account page",
      userDisabled: 'Your official service account has been disabled. Please contact the developer',
      rateLimited: 'Too many requests. Try again shortly',
      asrBusy: 'This line is full. Try again shortly',
      servicePaused: 'The official service is paused. Try again later',
      modelNotAllowed: "The official service doesn't support this model",
      requestTooLarge: 'The request is too long and was rejected',
      upstream: 'The model provider had a temporary error. Try again later',
      requestInvalid: 'The official service rejected this request as malformed. Please update the app',
      requestDuplicate: 'The same request is still processing. Try again shortly',
      notFound: "The official service doesn't support this action. Please update the app",
      internal: 'The official service had an internal error. Try again later',
      clientOutdated: 'This version of vorn is too old. Update to keep using the official service',
      unreachable: "Can't reach the official service (offline or temporarily unavailable)",
      protocol: 'The official service returned unreadable data',
      other: 'Official service error',
      credentials: "Can't access your official service sign-in in the system credential manager",
    },
  },
};
