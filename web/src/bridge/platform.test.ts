import { describe, expect, it } from 'vitest';
import { encodeAudioBlock } from './pcm';
import { createPlatform, type Platform } from './platform';
import { fakeHost, settle, type Answer } from './testing/fakeHost';

const V = '/home/u/vorn';
const AUDIO = { sampleRate: 16000, samples: new Int16Array([1, -2]) };

// Answers of the right kind for commands whose result the platform reads.
const ANSWERS: Record<string, Answer> = {
  audio_drain_ring: () => new ArrayBuffer(4),
  media_pcm: () => new ArrayBuffer(4),
  ear_synthesize: () => encodeAudioBlock(AUDIO),
  ear_cache_get: () => encodeAudioBlock(AUDIO),
  lecture_audio_files: () => [],
  hotkeys_set: () => [],
};

async function mainPlatform() {
  const host = fakeHost(ANSWERS);
  const platform = createPlatform(host, { window: 'main' });
  await settle();
  host.calls.length = 0;
  return { host, platform };
}

/** What the host would see: channels become their wire form. */
const wire = (args: Record<string, unknown>): unknown => JSON.parse(JSON.stringify(args));

type JsonCase = [name: string, call: (p: Platform) => Promise<unknown>, command: string, args: Record<string, unknown>];

const CHANNEL = (id: number) => ({ socket: 'fake-socket', id });

const JSON_CASES: JsonCase[] = [
  ['audio.capabilities', (p) => p.audio.capabilities(), 'audio_capabilities', {}],
  ['audio.listDevices', (p) => p.audio.listDevices('mic'), 'audio_list_devices', { source: 'mic' }],
  [
    'audio.start',
    (p) => p.audio.start({ source: 'system', deviceId: 'dev-1' }),
    'audio_start',
    { source: 'system', deviceId: 'dev-1', frames: CHANNEL(1), levels: CHANNEL(2), errors: CHANNEL(3), speech: CHANNEL(4) },
  ],
  [
    'audio.start of a process',
    (p) => p.audio.start({ source: 'system', processId: 4242 }),
    'audio_start',
    { source: 'process:4242', deviceId: null, frames: CHANNEL(1), levels: CHANNEL(2), errors: CHANNEL(3), speech: CHANNEL(4) },
  ],
  ['audio.stop', (p) => p.audio.stop(), 'audio_stop', {}],
  ['audio.drainRing', (p) => p.audio.drainRing(500), 'audio_drain_ring', { ms: 500 }],
  [
    'audio.recording.start',
    (p) => p.audio.recording.start(V, 'c/l', 'wav'),
    'lecture_audio_start',
    { vault: V, dir: 'c/l', format: 'wav', errors: CHANNEL(1) },
  ],
  ['audio.recording.stop', (p) => p.audio.recording.stop(), 'lecture_audio_stop', {}],
  ['media.probe', (p) => p.media.probe('m1'), 'media_probe', { id: 'm1' }],
  ['media.decode', (p) => p.media.decode('m1', V, 'c/l'), 'media_decode', { id: 'm1', vault: V, dir: 'c/l', progress: CHANNEL(1) }],
  ['media.cancel', (p) => p.media.cancel('m1'), 'media_cancel', { id: 'm1' }],
  ['media.pcm', (p) => p.media.pcm('m1', 10, 20), 'media_pcm', { id: 'm1', fromMs: 10, toMs: 20 }],
  ['media.release', (p) => p.media.release('m1'), 'media_release', { id: 'm1' }],
  [
    'network.getModels',
    (p) => p.network.getModels('https://api.x/models', { authorization: 'Bearer k', 'x-a': '1' }),
    'llm_models_get',
    { url: 'https://api.x/models', headers: [['authorization', 'Bearer k'], ['x-a', '1']] },
  ],
  ['settings.load', (p) => p.settings.load(), 'settings_load', {}],
  ['settings.save', (p) => p.settings.save('{}'), 'settings_save', { json: '{}' }],
  ['settings.backupCorrupt', (p) => p.settings.backupCorrupt('20250101-120000'), 'settings_backup_corrupt', { stamp: '20250101-120000' }],
  ['secrets.get', (p) => p.secrets.get('vorn:asr:deepgram'), 'secret_get', { id: 'vorn:asr:deepgram' }],
  ['secrets.set', (p) => p.secrets.set('vorn:asr:deepgram', 'k'), 'secret_set', { id: 'vorn:asr:deepgram', value: 'k' }],
  ['secrets.del', (p) => p.secrets.del('vorn:asr:deepgram'), 'secret_del', { id: 'vorn:asr:deepgram' }],
  ['appState.load', (p) => p.appState.load('byok-usage'), 'app_state_load', { name: 'byok-usage' }],
  ['appState.save', (p) => p.appState.save('byok-usage', '{"v":1}'), 'app_state_save', { name: 'byok-usage', json: '{"v":1}' }],
  ['appState.save null', (p) => p.appState.save('ear-script', null), 'app_state_save', { name: 'ear-script', json: null }],
  ['vault.defaultPath', (p) => p.vault.defaultPath(), 'vault_default_path', {}],
  ['vault.prepare', (p) => p.vault.prepare('/x'), 'vault_prepare', { path: '/x' }],
  ['lectures.open', (p) => p.lectures.open(V, 'Physics'), 'lecture_open', { vault: V, folder: 'Physics' }],
  ['lectures.append', (p) => p.lectures.append(V, 'c/l', 'sentences.jsonl', '{}'), 'lecture_append', { vault: V, dir: 'c/l', file: 'sentences.jsonl', line: '{}' }],
  ['lectures.write', (p) => p.lectures.write(V, 'c/l', 'notes.md', 'x'), 'lecture_write', { vault: V, dir: 'c/l', file: 'notes.md', content: 'x', expect: null }],
  [
    'lectures.write with expect',
    (p) => p.lectures.write(V, 'c/l', 'notes.md', 'x', { expect: { content: 'old' } }),
    'lecture_write',
    { vault: V, dir: 'c/l', file: 'notes.md', content: 'x', expect: { content: 'old' } },
  ],
  ['lectures.writeGenerated', (p) => p.lectures.writeGenerated(V, 'c/l', 'notes.md', 'x'), 'lecture_write_generated', { vault: V, dir: 'c/l', file: 'notes.md', content: 'x' }],
  ['lectures.read', (p) => p.lectures.read(V, 'c/l', 'lecture.json'), 'lecture_read', { vault: V, dir: 'c/l', file: 'lecture.json' }],
  ['lectures.list', (p) => p.lectures.list(V), 'lecture_list', { vault: V }],
  ['lectures.audio', (p) => p.lectures.audio(V, 'c/l'), 'lecture_audio_files', { vault: V, dir: 'c/l' }],
  ['lectures.move', (p) => p.lectures.move(V, 'c/l', null), 'lecture_move', { vault: V, dir: 'c/l', folder: null }],
  ['lectures.discard', (p) => p.lectures.discard(V, 'c/l'), 'lecture_discard', { vault: V, dir: 'c/l' }],
  ['lectures.trash', (p) => p.lectures.trash(V, 'c/l'), 'lecture_trash', { vault: V, dir: 'c/l' }],
  ['lectures.restore', (p) => p.lectures.restore(V, 't1'), 'lecture_restore', { vault: V, id: 't1' }],
  ['lectures.purgeTrash', (p) => p.lectures.purgeTrash(V), 'lecture_purge_trash', { vault: V, keep: [] }],
  ['lectures.purgeTrash keeping', (p) => p.lectures.purgeTrash(V, ['t1']), 'lecture_purge_trash', { vault: V, keep: ['t1'] }],
  ['lectures.pruneAudio', (p) => p.lectures.pruneAudio(V, 30), 'lecture_prune_audio', { vault: V, days: 30, exclude: [] }],
  ['lectures.recover', (p) => p.lectures.recover(V, ['c/l']), 'lecture_recover', { vault: V, exclude: ['c/l'] }],
  ['lectures.reveal', (p) => p.lectures.reveal(V, 'c/l'), 'lecture_reveal', { vault: V, dir: 'c/l', file: null }],
  ['lectures.reveal a file', (p) => p.lectures.reveal(V, 'c/l', 'notes.md'), 'lecture_reveal', { vault: V, dir: 'c/l', file: 'notes.md' }],
  ['saveSubtitles', (p) => p.saveSubtitles('a.srt', '1'), 'subtitle_save', { name: 'a.srt', content: '1' }],
  ['data.openFolder', (p) => p.data.openFolder(V), 'vault_open_folder', { vault: V }],
  ['data.clearIndexCache', (p) => p.data.clearIndexCache(V), 'index_cache_clear', { vault: V }],
  ['knowledge.folders', (p) => p.knowledge.folders(V), 'knowledge_folders', { vault: V }],
  ['knowledge.createFolder', (p) => p.knowledge.createFolder(V, 'F'), 'knowledge_create_folder', { vault: V, folder: 'F' }],
  ['knowledge.renameFolder', (p) => p.knowledge.renameFolder(V, 'F', 'G'), 'knowledge_rename_folder', { vault: V, from: 'F', to: 'G' }],
  ['knowledge.trashFolder', (p) => p.knowledge.trashFolder(V, 'F', true), 'knowledge_trash_folder', { vault: V, folder: 'F', keepLectures: true }],
  ['knowledge.revealFolder', (p) => p.knowledge.revealFolder(V, 'F'), 'knowledge_reveal_folder', { vault: V, folder: 'F' }],
  ['knowledge.loadContext', (p) => p.knowledge.loadContext(V, 'F'), 'glossary_load', { vault: V, folder: 'F' }],
  ['knowledge.saveContext', (p) => p.knowledge.saveContext(V, 'F', '{}'), 'glossary_save', { vault: V, folder: 'F', json: '{}' }],
  ['knowledge.discardImport', (p) => p.knowledge.discardImport(V, 'F', 'a.pdf', 12), 'material_discard', { vault: V, folder: 'F', path: 'a.pdf', size: 12 }],
  ['materials.read', (p) => p.knowledge.materials.read(V, 'F', 'a.pdf'), 'material_read', { vault: V, folder: 'F', path: 'a.pdf' }],
  ['materials.open', (p) => p.knowledge.materials.open(V, 'F', 'a.pdf'), 'material_open', { vault: V, folder: 'F', path: 'a.pdf' }],
  ['materials.reveal', (p) => p.knowledge.materials.reveal(V, 'F', 'a.pdf'), 'material_reveal', { vault: V, folder: 'F', path: 'a.pdf' }],
  ['materials.trash', (p) => p.knowledge.materials.trash(V, 'F', 'a.pdf'), 'material_trash', { vault: V, folder: 'F', path: 'a.pdf' }],
  ['materials.rename', (p) => p.knowledge.materials.rename(V, 'F', 'a.pdf', 'm1', 'b'), 'material_rename', { vault: V, folder: 'F', path: 'a.pdf', id: 'm1', name: 'b' }],
  ['materials.move', (p) => p.knowledge.materials.move(V, 'F', 'a.pdf', 'm1', 'G'), 'material_move', { vault: V, folder: 'F', path: 'a.pdf', id: 'm1', to: 'G' }],
  [
    'materials.export',
    (p) => p.knowledge.materials.export(V, 'F', [{ path: 'a.pdf', name: 'A' }], '/out'),
    'material_export',
    { vault: V, folder: 'F', items: [{ path: 'a.pdf', name: 'A' }], dest: '/out' },
  ],
  ['materials.openExportFolder', (p) => p.knowledge.materials.openExportFolder('/out'), 'material_export_open', { dest: '/out' }],
  ['materials.loadText', (p) => p.knowledge.materials.loadText(V, 'F', 'm1', 'a.pdf'), 'material_text_load', { vault: V, folder: 'F', id: 'm1', path: 'a.pdf' }],
  [
    'materials.saveText',
    (p) => p.knowledge.materials.saveText(V, 'F', 'm1', 'a.pdf', 's1', 'text'),
    'material_text_save',
    { vault: V, folder: 'F', id: 'm1', path: 'a.pdf', stamp: 's1', text: 'text' },
  ],
  ['ear.voices', (p) => p.ear.voices(), 'ear_voices', {}],
  ['ear.synthesize', (p) => p.ear.synthesize('hi', null, 1.3), 'ear_synthesize', { text: 'hi', voiceId: null, rate: 1.3 }],
  ['ear.outputs', (p) => p.ear.outputs(), 'audio_list_devices', { source: 'system' }],
  ['ear.stop', (p) => p.ear.stop(), 'ear_stop', { epoch: 1 }],
  ['ear.get', (p) => p.ear.get('k1'), 'ear_cache_get', { key: 'k1' }],
  ['ear.retain', (p) => p.ear.retain(['k1', 'k2']), 'ear_cache_retain', { keys: ['k1', 'k2'] }],
  ['diagnostics.crashTake', (p) => p.diagnostics.crashTake(), 'crash_take', {}],
  ['diagnostics.crashAck', (p) => p.diagnostics.crashAck(['a.json']), 'crash_ack', { names: ['a.json'] }],
  ['diagnostics.logTail', (p) => p.diagnostics.logTail(65536), 'log_tail', { maxBytes: 65536 }],
  ['log', (p) => Promise.resolve(p.log('warn', 'x.y z=1')), 'log_write', { level: 'warn', message: 'x.y z=1' }],
  ['hotkeys.set', (p) => p.hotkeys.set([['toggle', 'Ctrl+Alt+K']]), 'hotkeys_set', { map: [['toggle', 'Ctrl+Alt+K']] }],
  ['floating.isVisible', (p) => p.floating.isVisible(), 'floating_is_visible', {}],
  ['floating.setVisible', (p) => p.floating.setVisible(true), 'floating_set_visible', { visible: true }],
  ['floating.toggle', (p) => p.floating.toggle(), 'floating_toggle', {}],
  ['floating.setPinned', (p) => p.floating.setPinned(false), 'floating_pin', { pinned: false }],
  ['floating.resetBounds', (p) => p.floating.resetBounds(), 'floating_reset_bounds', {}],
  ['floating.prepare', (p) => p.floating.prepare(), 'floating_prepare', {}],
  ['floating.release', (p) => p.floating.release(), 'floating_release', {}],
  ['floating.showMain', (p) => p.floating.showMain(), 'main_show', {}],
  ['floating.publish', (p) => p.floating.publish({ lines: [] }), 'shell_emit', { event: 'vorn:float:state', payload: { lines: [] } }],
  ['floating.command', (p) => p.floating.command('pin'), 'shell_emit', { event: 'vorn:float:cmd', payload: 'pin' }],
  ['tray.ready', (p) => p.tray!.ready(), 'tray_ready', {}],
  [
    'tray.update',
    (p) => p.tray!.update({ state: 'idle', tooltip: 't', show: 's', toggle: 'g', floating: 'f', quit: 'q' }),
    'tray_update',
    { model: { state: 'idle', tooltip: 't', show: 's', toggle: 'g', floating: 'f', quit: 'q' } },
  ],
  ['lifecycle.hideMain', (p) => p.lifecycle!.hideMain(), 'main_hide', {}],
  ['lifecycle.ackQuit', (p) => p.lifecycle!.ackQuit(), 'quit_ack', {}],
  ['lifecycle.quit', (p) => p.lifecycle!.quit(), 'app_quit', {}],
];

describe('platform commands', () => {
  it.each(JSON_CASES)('%s sends %s with exactly its arguments', async (_name, call, command, args) => {
    const { host, platform } = await mainPlatform();
    await call(platform);
    await settle();
    expect(host.commands()).toEqual([command]);
    const sent = host.calls[0]!.args;
    // The host wants every key present; a missing optional argument goes as null.
    expect(Object.values(sent)).not.toContain(undefined);
    expect(wire(sent)).toEqual(args);
  });

  type RawCase = [name: string, call: (p: Platform) => Promise<unknown>, command: string, headers: Record<string, string>, fallback: string];
  const RAW_CASES: RawCase[] = [
    [
      'knowledge.importFile',
      (p) => p.knowledge.importFile('/v ü', 'Fach 1', 'a&b.pdf', new ArrayBuffer(3)),
      'knowledge_import',
      { 'x-vorn-vault': '%2Fv%20%C3%BC', 'x-vorn-folder': 'Fach%201', 'x-vorn-name': 'a%26b.pdf' },
      'lecture.write_failed',
    ],
    [
      'knowledge.importFile replacing',
      (p) => p.knowledge.importFile('/v', 'F', 'a.pdf', new ArrayBuffer(3), { replace: true }),
      'knowledge_import',
      { 'x-vorn-vault': '%2Fv', 'x-vorn-folder': 'F', 'x-vorn-name': 'a.pdf', 'x-vorn-replace': '1' },
      'lecture.write_failed',
    ],
    [
      'media.stage',
      (p) => p.media.stage('id 1', 'talk #2.mp4', new Blob([new Uint8Array(5)])),
      'media_stage',
      { 'x-vorn-id': 'id%201', 'x-vorn-name': 'talk%20%232.mp4', 'x-vorn-offset': '0' },
      'media.write_failed',
    ],
    [
      'ear.play',
      (p) => p.ear.play(AUDIO, { deviceId: 'out-1', volume: 0.7 }),
      'ear_play',
      { 'x-ear-device': 'out-1', 'x-ear-volume': '0.7', 'x-ear-epoch': '0' },
      'ear.failed',
    ],
    [
      'ear.play on the default device',
      (p) => p.ear.play(AUDIO, { volume: 1 }),
      'ear_play',
      { 'x-ear-device': '', 'x-ear-volume': '1', 'x-ear-epoch': '0' },
      'ear.failed',
    ],
    ['ear.put', (p) => p.ear.put('k1', AUDIO), 'ear_cache_put', { 'x-ear-key': 'k1' }, 'ear.failed'],
  ];

  it.each(RAW_CASES)('%s sends raw %s with exactly its headers', async (_name, call, command, headers, fallback) => {
    const { host, platform } = await mainPlatform();
    await call(platform);
    expect(host.calls).toEqual([]);
    expect(host.rawCalls.map((raw) => raw.command)).toEqual([command]);
    expect(host.rawCalls[0]!.request.headers).toEqual(headers);
    expect(host.rawCalls[0]!.request.fallbackCode).toBe(fallback);
  });
});

describe('platform of each window', () => {
  it('the main window first ends capture and recording left by an earlier page load', () => {
    const host = fakeHost();
    const platform = createPlatform(host, { window: 'main' });
    expect(host.commands()).toEqual(['audio_stop', 'lecture_audio_stop']);
    expect(platform.tray).toBeDefined();
    expect(platform.lifecycle).toBeDefined();
  });

  it('the captions window leaves capture alone and has no tray or lifecycle', () => {
    const host = fakeHost();
    const platform = createPlatform(host, { window: 'floating' });
    expect(host.commands()).toEqual([]);
    expect(platform.tray).toBeUndefined();
    expect(platform.lifecycle).toBeUndefined();
  });

  it('ignores failing start-up stops and failing log writes', async () => {
    const host = fakeHost({
      audio_stop: () => Promise.reject(new Error('audio.not_implemented')),
      lecture_audio_stop: () => Promise.reject(new Error('audio.not_implemented')),
      log_write: () => Promise.reject(new Error('io.not_implemented')),
    });
    const platform = createPlatform(host, { window: 'main' });
    platform.log('info', 'x');
    await settle();
    expect(host.commands()).toEqual(['audio_stop', 'lecture_audio_stop', 'log_write']);
  });

  it('keeps the playable address and duration of lecture audio files', async () => {
    const { host, platform } = await mainPlatform();
    host.answer('lecture_audio_files', () => [
      { path: '/v/c/l/audio.ogg', url: '/files/ab/audio.ogg', durationMs: 1200 },
      { path: '/v/c/l/audio-2.ogg', url: '/files/cd/audio-2.ogg', durationMs: null },
      { path: '/v/c/l/unlisted.ogg' },
    ]);
    await expect(platform.lectures.audio(V, 'c/l')).resolves.toEqual([
      { path: '/v/c/l/audio.ogg', url: '/files/ab/audio.ogg', durationMs: 1200 },
      { path: '/v/c/l/audio-2.ogg', url: '/files/cd/audio-2.ogg', durationMs: null },
    ]);
  });
});
