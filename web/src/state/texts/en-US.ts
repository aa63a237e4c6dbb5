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
};
