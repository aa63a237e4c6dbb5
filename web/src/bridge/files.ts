import type { Host } from './host';

// The vault's lecture, course-folder and material commands (host side: the vault
// store). Arguments go out under exactly the names the host's command table uses.

export interface LectureAudioFile {
  /** The file's path on disk, for showing and revealing it. */
  readonly path: string;
  /** The address the page plays it from. */
  readonly url: string;
  readonly durationMs: number | null;
}

export interface PruneResult {
  readonly lectures: number;
  readonly files: number;
  readonly bytes: number;
}

export interface WriteOptions {
  /** Replace the file only while it still holds this text ("lecture.conflict" otherwise). */
  readonly expect?: { readonly content: string } | null;
}

export interface LecturesGroup {
  open(vault: string, folder: string): Promise<string>;
  append(vault: string, dir: string, file: string, line: string): Promise<void>;
  write(vault: string, dir: string, file: string, content: string, options?: WriteOptions): Promise<void>;
  writeGenerated(vault: string, dir: string, file: string, content: string): Promise<string>;
  read(vault: string, dir: string, file: string): Promise<string | null>;
  list(vault: string): Promise<unknown[]>;
  audio(vault: string, dir: string): Promise<LectureAudioFile[]>;
  move(vault: string, dir: string, folder: string | null): Promise<string>;
  discard(vault: string, dir: string): Promise<boolean>;
  trash(vault: string, dir: string): Promise<string>;
  restore(vault: string, id: string): Promise<string>;
  purgeTrash(vault: string, keep?: readonly string[]): Promise<number>;
  pruneAudio(vault: string, days: number, exclude?: readonly string[]): Promise<PruneResult>;
  recover(vault: string, exclude?: readonly string[]): Promise<unknown[]>;
  reveal(vault: string, dir: string, file?: string | null): Promise<void>;
}

export interface ExportItem {
  readonly path: string;
  readonly name: string;
}

export interface MaterialText {
  readonly text: string | null;
  readonly stamp: string;
}

export interface MaterialsGroup {
  read(vault: string, folder: string, path: string): Promise<ArrayBuffer>;
  open(vault: string, folder: string, path: string): Promise<void>;
  reveal(vault: string, folder: string, path: string): Promise<void>;
  trash(vault: string, folder: string, path: string): Promise<string>;
  rename(vault: string, folder: string, path: string, id: string, name: string): Promise<string>;
  move(vault: string, folder: string, path: string, id: string, to: string): Promise<string>;
  export(vault: string, folder: string, items: readonly ExportItem[], dest: string): Promise<unknown[]>;
  openExportFolder(dest: string): Promise<void>;
  loadText(vault: string, folder: string, id: string, path: string): Promise<MaterialText>;
  saveText(vault: string, folder: string, id: string, path: string, stamp: string, text: string): Promise<void>;
}

export interface ImportOptions {
  /** Overwrite a material of the same name. */
  readonly replace?: boolean;
}

export interface KnowledgeGroup {
  folders(vault: string): Promise<string[]>;
  createFolder(vault: string, folder: string): Promise<void>;
  renameFolder(vault: string, from: string, to: string): Promise<void>;
  trashFolder(vault: string, folder: string, keepLectures: boolean): Promise<string>;
  revealFolder(vault: string, folder: string): Promise<void>;
  loadContext(vault: string, folder: string): Promise<string | null>;
  saveContext(vault: string, folder: string, json: string): Promise<void>;
  importFile(vault: string, folder: string, name: string, file: Blob | ArrayBuffer, options?: ImportOptions): Promise<string>;
  discardImport(vault: string, folder: string, path: string, size: number): Promise<void>;
  readonly materials: MaterialsGroup;
}

export interface DataGroup {
  openFolder(vault: string): Promise<void>;
  clearIndexCache(vault: string): Promise<void>;
}

export function createLecturesGroup({ invoke }: Host): LecturesGroup {
  return {
    open: (vault, folder) => invoke<string>('lecture_open', { vault, folder }),
    append: (vault, dir, file, line) => invoke<void>('lecture_append', { vault, dir, file, line }),
    write: (vault, dir, file, content, options = {}) =>
      invoke<void>('lecture_write', { vault, dir, file, content, expect: options.expect ?? null }),
    writeGenerated: (vault, dir, file, content) =>
      invoke<string>('lecture_write_generated', { vault, dir, file, content }),
    read: (vault, dir, file) => invoke<string | null>('lecture_read', { vault, dir, file }),
    list: (vault) => invoke<unknown[]>('lecture_list', { vault }),
    async audio(vault, dir) {
      const records = await invoke<unknown[]>('lecture_audio_files', { vault, dir });
      return records.flatMap(toAudioFile);
    },
    move: (vault, dir, folder) => invoke<string>('lecture_move', { vault, dir, folder }),
    discard: (vault, dir) => invoke<boolean>('lecture_discard', { vault, dir }),
    trash: (vault, dir) => invoke<string>('lecture_trash', { vault, dir }),
    restore: (vault, id) => invoke<string>('lecture_restore', { vault, id }),
    purgeTrash: (vault, keep = []) => invoke<number>('lecture_purge_trash', { vault, keep }),
    pruneAudio: (vault, days, exclude = []) => invoke<PruneResult>('lecture_prune_audio', { vault, days, exclude }),
    recover: (vault, exclude = []) => invoke<unknown[]>('lecture_recover', { vault, exclude }),
    reveal: (vault, dir, file = null) => invoke<void>('lecture_reveal', { vault, dir, file }),
  };
}

// The host registers each listed file under a capability address (`url`); only
// those addresses can be played, so a record without one is of no use to the page.
function toAudioFile(record: unknown): LectureAudioFile[] {
  if (typeof record !== 'object' || record === null) return [];
  const { path, url, durationMs } = record as Record<string, unknown>;
  if (typeof url !== 'string' || url === '') return [];
  return [
    {
      path: typeof path === 'string' ? path : '',
      url,
      durationMs: typeof durationMs === 'number' && Number.isFinite(durationMs) ? durationMs : null,
    },
  ];
}

export function createKnowledgeGroup({ invoke, invokeRaw }: Host): KnowledgeGroup {
  const materials: MaterialsGroup = {
    read: (vault, folder, path) => invoke<ArrayBuffer>('material_read', { vault, folder, path }),
    open: (vault, folder, path) => invoke<void>('material_open', { vault, folder, path }),
    reveal: (vault, folder, path) => invoke<void>('material_reveal', { vault, folder, path }),
    trash: (vault, folder, path) => invoke<string>('material_trash', { vault, folder, path }),
    rename: (vault, folder, path, id, name) => invoke<string>('material_rename', { vault, folder, path, id, name }),
    move: (vault, folder, path, id, to) => invoke<string>('material_move', { vault, folder, path, id, to }),
    export: (vault, folder, items, dest) => invoke<unknown[]>('material_export', { vault, folder, items, dest }),
    openExportFolder: (dest) => invoke<void>('material_export_open', { dest }),
    loadText: (vault, folder, id, path) => invoke<MaterialText>('material_text_load', { vault, folder, id, path }),
    saveText: (vault, folder, id, path, stamp, text) =>
      invoke<void>('material_text_save', { vault, folder, id, path, stamp, text }),
  };
  return {
    folders: (vault) => invoke<string[]>('knowledge_folders', { vault }),
    createFolder: (vault, folder) => invoke<void>('knowledge_create_folder', { vault, folder }),
    renameFolder: (vault, from, to) => invoke<void>('knowledge_rename_folder', { vault, from, to }),
    trashFolder: (vault, folder, keepLectures) =>
      invoke<string>('knowledge_trash_folder', { vault, folder, keepLectures }),
    revealFolder: (vault, folder) => invoke<void>('knowledge_reveal_folder', { vault, folder }),
    loadContext: (vault, folder) => invoke<string | null>('glossary_load', { vault, folder }),
    saveContext: (vault, folder, json) => invoke<void>('glossary_save', { vault, folder, json }),
    importFile: (vault, folder, name, file, options = {}) => {
      const headers: Record<string, string> = {
        'x-vorn-vault': encodeURIComponent(vault),
        'x-vorn-folder': encodeURIComponent(folder),
        'x-vorn-name': encodeURIComponent(name),
      };
      if (options.replace) headers['x-vorn-replace'] = '1';
      return invokeRaw<string>('knowledge_import', { body: file, headers, fallbackCode: 'lecture.write_failed' });
    },
    discardImport: (vault, folder, path, size) => invoke<void>('material_discard', { vault, folder, path, size }),
    materials,
  };
}

export function createDataGroup({ invoke }: Host): DataGroup {
  return {
    openFolder: (vault) => invoke<void>('vault_open_folder', { vault }),
    clearIndexCache: (vault) => invoke<void>('index_cache_clear', { vault }),
  };
}
